// The browser client's logic without a page: node's own test runner, no packages.
//   node --test tests/sessions/client_core_test.js
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const root = path.join(__dirname, "..", "..");
const core = require(path.join(root, "resources", "client", "core.js"));

function nodeSha(text) {
  return crypto.createHash("sha256").update(Buffer.from(text, "utf8")).digest("hex").toUpperCase();
}

test("SHA-256 equals node's on lengths around the block edges and on every kind of character", () => {
  assert.equal(core.sha256(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  assert.equal(core.sha256("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  const samples = ["ä", "€uro", "🂡 ace", "日本語のパスワード", "a\u0000b", "\r\n\t"];
  for (let n = 0; n < 200; n++) samples.push("x".repeat(n));
  for (const s of samples) assert.equal(core.sha256(s), nodeSha(s), JSON.stringify(s));
  // A lone surrogate cannot be UTF-8; it is hashed as U+FFFD, as the browser's encoder does.
  assert.equal(core.sha256("a\ud800b"), nodeSha("a\ufffdb"));
});

test("the password forms are the ones the server stores and checks", () => {
  const salt = "0A1B2C3D";
  const stored = core.storedHash("pässword", salt);
  assert.match(stored, /^[0-9A-F]{8}-[0-9A-F]{64}$/);
  assert.equal(stored.length, 73);
  const first = nodeSha("pässword" + salt);
  assert.equal(core.loginHash("pässword", salt), first);
  // The server's check: SHA-256 of the first round equals the part after the "-".
  assert.equal(stored.split("-")[1], nodeSha(first));
  assert.equal(core.storedHash("", salt), salt + "-" + nodeSha(nodeSha(salt)));
  assert.equal(core.reconnectProof(stored, "17"), nodeSha(stored + "17"));
});

test("the password forms equal the server's known answers", () => {
  const v = JSON.parse(fs.readFileSync(path.join(root, "resources", "protocol", "password_vectors.json"), "utf8"));
  assert.ok(v.Password.length >= 3);
  v.Password.forEach((password, i) => assert.equal(core.storedHash(password, v.Salt[i]), v.Stored[i], String(i)));
});

test("random hex has two upper-case digits per byte, leading zeros kept", () => {
  const bytes = [0, 15, 16, 255, 0xab];
  let i = 0;
  assert.equal(core.randomHex(5, () => bytes[i++]), "000F10FFAB");
  assert.match(core.randomHex(4, () => Math.floor(Math.random() * 256)), /^[0-9A-F]{8}$/);
});

test("hole cards and hand values unmask with the server's known answers", () => {
  const vectors = JSON.parse(fs.readFileSync(path.join(root, "resources", "protocol", "masking_vectors.json"), "utf8"));
  assert.ok(vectors.Cards.length > 0 && vectors.Ranks.length > 0);
  for (const v of vectors.Cards) assert.deepEqual(core.unmaskCards(v.Seed, v.Salt, v.Masked), v.Cards, v.Salt);
  for (const v of vectors.Ranks) assert.equal(core.unmaskRank(v.Seed, v.Salt, v.Masked), v.Rank, v.Salt);
  // A wrong seed or a damaged value never yields a card code outside 0 to 53.
  const v = vectors.Cards[0];
  for (const card of core.unmaskCards("other seed", v.Salt, v.Masked)) assert.ok(card >= 0 && card <= 53);
  assert.deepEqual(core.unmaskCards(v.Seed, v.Salt, ["eb", "", "G1", "123", null, undefined]), [1, 0, 0, 0, 0, 0]);
  assert.equal(core.unmaskRank(v.Seed, v.Salt, "XYZ"), 0);
});

test("server packets are told apart by Command; client packets carry Response, ID and PNum first", () => {
  assert.equal(core.parsePacket('{"Command":"Session","ID":"5"}').ID, "5");
  for (const bad of ["", "nonsense", "[]", "null", "42", '{"Response":"Login"}', '{"Command":""}', '{"Command":7}'])
    assert.equal(core.parsePacket(bad), null, bad);
  const counter = new core.PacketCounter();
  assert.equal(core.clientPacket("Session", { PC: "00000000", Language: 0 }, "", counter.next()),
    '{"Response":"Session","ID":"","PNum":1,"PC":"00000000","Language":0}');
  const login = JSON.parse(core.clientPacket("Login", { Player: 'a"b', Response: "Evil", PNum: 99 }, "12", counter.next()));
  assert.deepEqual(login, { Response: "Login", ID: "12", PNum: 2, Player: 'a"b' });
  assert.equal(counter.next(), 3);
});

test("markup from the server keeps line breaks and bold, and every other tag stays text", () => {
  const runs = core.markupRuns("<b>Alice is logged in</b><br><br>x &amp; &lt;y&gt;<img src=x onerror=alert(1)><BR/>end");
  assert.deepEqual(runs, [
    { text: "Alice is logged in", bold: true },
    { br: true },
    { br: true },
    { text: "x & <y><img src=x onerror=alert(1)>", bold: false },
    { br: true },
    { text: "end", bold: false }
  ]);
  assert.equal(core.decodeEntities("&#60;&#x3E;&bogus;&#0;"), "<>&bogus;&#0;");
  assert.equal(core.escapeHtml("<a href=\"x\" title='y'>&`"), "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&#96;");
});

test("language texts replace each placeholder once, and a value with $ stays as it is", () => {
  assert.equal(core.fillText("Transfer %1% to %2% (%1%)", ["$&5", "bob"]), "Transfer $&5 to bob (%1%)");
  assert.equal(core.fillText(undefined, []), "");
});

test("colours reach a style only as hex", () => {
  assert.equal(core.safeColor(" #A0b1C2 "), "#A0b1C2");
  for (const bad of ["red;background:url(x)", "#12345", "expression(alert(1))", "", null]) assert.equal(core.safeColor(bad), "");
});

test("money shows its decimals only with a fraction and goes into the currency mask", () => {
  const cases = [
    [1000, "%1%", "1,000"], [1234.5, "$%1%", "$1,234.50"], [0.05, "%1% chips", "0.05 chips"],
    [-20, "%1%", "-20"], ["abc", "%1%", "0"], [1234567.891, "€%1%", "€1,234,567.89"], [5, "", "5"]
  ];
  for (const [value, mask, text] of cases) assert.equal(core.moneyText(value, mask), text, String(value));
  assert.equal(core.moneyText(1234.5, "%1%", false), "1.234,50");
});

test("games show by their visibility permission", () => {
  const perms = core.permissionSet(" vip, Gold ,,");
  const cases = [["", true], ["vip", true], ["VIP", false], ["-vip", false], ["-silver", true], ["silver", false], [" Gold ", true]];
  for (const [vis, shown] of cases) assert.equal(core.isVisible(vis, perms), shown, vis);
});

function ringPacket(clear, rows) {
  const packet = { Command: "RingGameLobby", Clear: clear, Count: rows.length };
  for (const c of core.RING_COLUMNS) packet[c] = rows.map((r) => (c in r ? r[c] : c === "VisPerm" ? "" : 0));
  return packet;
}

test("the cash-game grid: a full list replaces it, an update replaces rows by ID, adds new ones and drops hidden ones", () => {
  const grid = new core.LobbyGrid(core.RING_COLUMNS);
  grid.apply(ringPacket("Yes", [{ ID: "Alpha", Players: 2 }, { ID: "Beta", Players: 0 }, { ID: "Gamma", VisPerm: "vip" }]), {});
  assert.deepEqual(grid.list().map((r) => r.ID), ["Alpha", "Beta"]);
  grid.apply(ringPacket("No", [{ ID: "Beta", Players: 5 }, { ID: "Delta", Players: 1 }, { ID: "Alpha", VisPerm: "vip" }]), {});
  assert.deepEqual(grid.list().map((r) => [r.ID, r.Players]), [["Beta", 5], ["Delta", 1]]);
  grid.apply(ringPacket("Yes", [{ ID: "Omega" }]), {});
  assert.deepEqual(grid.list().map((r) => r.ID), ["Omega"]);
  // Hostile shapes: a Count beyond the arrays, arrays missing, objects as values.
  grid.apply({ Command: "RingGameLobby", Clear: "No", Count: 3, ID: ["X", { a: 1 }], Game: "not an array" }, {});
  assert.deepEqual(grid.list().map((r) => [r.ID, r.Game]), [["Omega", 0], ["X", ""]]);
  grid.apply({ Command: "RingGameLobby", Clear: "Yes", Count: -4 }, {});
  assert.deepEqual(grid.list(), []);
  // The names of the columns are the server's 15 and 24.
  assert.equal(core.RING_COLUMNS.length, 15);
  assert.equal(core.TOURNAMENT_COLUMNS.length, 24);
});

test("grid sorting: numbers as numbers, texts without case, ties by ID, both directions", () => {
  const rows = [{ ID: "b", Seats: 10, Game: "omaha" }, { ID: "A", Seats: 9, Game: "Holdem" }, { ID: "c", Seats: 10, Game: "Razz" }];
  assert.deepEqual(core.sortRows(rows, (r) => r.Seats, false).map((r) => r.ID), ["A", "b", "c"]);
  assert.deepEqual(core.sortRows(rows, (r) => r.Seats, true).map((r) => r.ID), ["c", "b", "A"]);
  assert.deepEqual(core.sortRows(rows, (r) => r.Game, false).map((r) => r.ID), ["A", "b", "c"]);
  assert.deepEqual(rows.map((r) => r.ID), ["b", "A", "c"], "the rows themselves stay in place");
});

test("the logged-in list follows full lists and changes and asks again when its count is off", () => {
  const list = new core.LoginsList();
  assert.equal(list.apply({ Command: "Logins", Clear: "Yes", Total: 2, Player: ["ann", "bob"], RealName: ["Ann", ""],
    Location: ["Oslo", ""], Login: ["2026-12-12 10:00:00", "2026-12-12 11:00:00"] }), false);
  assert.deepEqual(list.rows.map((r) => r.Player), ["ann", "bob"]);
  assert.equal(list.apply({ Command: "Logins", Remove: ["bob"], Total: 2, Player: ["cy"], RealName: [""], Location: ["Rome"], Login: [""] }), false);
  assert.deepEqual(list.rows.map((r) => [r.Player, r.Location]), [["ann", "Oslo"], ["cy", "Rome"]]);
  // Removed and added in one pass: the player stays listed.
  assert.equal(list.apply({ Command: "Logins", Remove: ["ann"], Total: 2, Player: ["ann"] }), false);
  assert.deepEqual(list.rows.map((r) => r.Player), ["cy", "ann"]);
  // A count that does not match Total asks for the whole list.
  assert.equal(list.apply({ Command: "Logins", Remove: ["nobody"], Total: 5, Player: [] }), true);
  assert.equal(core.utcDate("2026-12-12 11:00:00").toISOString(), "2026-12-12T11:00:00.000Z");
  assert.equal(core.utcDate("2026-12-12"), null);
});

test("player notes: labels from the labels row, colours bounded, chat blocked only by No", () => {
  const parsed = core.parseNotes({ Command: "PlayerNotes", Subject: ["*labels*", "Bob", "eve"], Color: [0, 3, 14],
    Chat: ["Yes", "No", "maybe"], Note: ['["none","fish","rock"]', "calls too much", "<b>x</b>"] });
  assert.deepEqual(parsed.labels, ["none", "fish", "rock"]);
  assert.deepEqual(parsed.notes.bob, { Subject: "Bob", Color: 3, Chat: "No", Note: "calls too much" });
  assert.deepEqual(parsed.notes.eve, { Subject: "eve", Color: 0, Chat: "Yes", Note: "<b>x</b>" });
  assert.equal(core.parseNotes({ Subject: ["*labels*"], Note: ["not json"] }).labels, null);
});
