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

test("only light colours are kept on the table's dark chat panel", () => {
  for (const c of ["#ffffff", "#FFD66B", "#9fd", "#80ff80"]) assert.equal(core.lightColor(c), true, c);
  for (const c of ["#000000", "#000080", "#333", "red", "", "#fff;x", null]) assert.equal(core.lightColor(c), false, String(c));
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

// ------------------------------------------------------------------ table view

// A "Table" packet as the server writes it: a three-seat table, seat 2 reserved for a name with
// a quote, seat 3 seated with hidden hole cards, a bet and a pot (the server's own golden state).
const TABLE_PACKET = '{"Command":"Table","Table":"Seats","Type":"R","Password":"Yes","Seats":3,"Dealer":3,"Special":0,' +
  '"Turn":0,"Straddle":"No","RunItTwice":"No","Game":"holdem","Avatar":["",0,7],"AvatarCrc":["","",""],' +
  '"Player":["","Ann \\"A\\"","Bob"],"Title":["","",""],"Level":["","",""],"Custom":["","",""],"RealName":["","","Bob B"],' +
  '"Gender":["","",""],"Location":["","","Town"],"Action":[0,13,0],"Chips":["",0,150.50],"Time":[0,0,0],' +
  '"Away":["","1:05",""],"Bet":["",0,20],"Twice":["No","No","No"],"Bounty":[0,0,0],"Card1":["",0,53],"Card2":["",0,53],' +
  '"Card3":["",0,0],"Card4":["",0,0],"Card5":["",0,0],"Card6":["",0,0],"Card7":["",0,0],"Pot":[30,0,0,0,0,0,0,0,0],' +
  '"Total":50,"Board":[0,0,0,0,0],"Board2":[0,0,0,0,0]}';

test("a Table packet becomes seats, pots and board as the server wrote them", () => {
  const t = core.parseTable(core.parsePacket(TABLE_PACKET));
  assert.equal(t.Count, 3);
  assert.equal(t.Password, true);
  assert.equal(t.Dealer, 3);
  assert.equal(t.Turn, 0);
  assert.deepEqual(t.Seats.map((s) => s.Player), ["", 'Ann "A"', "Bob"]);
  assert.deepEqual(t.Seats.map((s) => s.Empty), [true, false, false]);
  assert.deepEqual(t.Seats.map((s) => s.Chips), [0, 0, 150.5]);
  assert.equal(t.Seats[1].Action, 13, "a reservation is the Reserved action");
  assert.equal(t.Seats[1].Away, "1:05");
  assert.equal(t.Seats[2].Bet, 20);
  assert.deepEqual(t.Seats[2].Cards, [53, 53, 0, 0, 0, 0, 0], "hidden hole cards stay hidden");
  assert.equal(t.Seats[2].Location, "Town");
  assert.equal(t.Total, 50);
  assert.deepEqual(t.Pots.slice(0, 2), [30, 0]);
  assert.deepEqual(t.Board, [0, 0, 0, 0, 0]);
});

test("a damaged or hostile Table packet draws a bounded, empty table and never throws", () => {
  const cases = [
    {},
    { Seats: 999, Player: "not an array", Chips: [{}, [], null] },
    { Seats: -4, Dealer: 77, Turn: "x" },
    { Seats: "6", Player: ["a", { x: 1 }, ["b"], null, 5], Chips: ["1e400", "-", true], Card1: [54, -1, 2.5, "53"] },
    { Seats: 10, Board: ["a", 52, 60], Total: "NaN", Pot: "x" }
  ];
  for (const packet of cases) {
    const t = core.parseTable(packet);
    assert.ok(t.Count >= 2 && t.Count <= core.MAX_SEATS, JSON.stringify(packet));
    assert.equal(t.Seats.length, t.Count);
    assert.ok(t.Dealer >= 0 && t.Dealer <= t.Count);
    for (const s of t.Seats) {
      assert.equal(typeof s.Player, "string");
      assert.ok(Number.isFinite(s.Chips) && Number.isFinite(s.Bet));
      for (const c of s.Cards) assert.ok(c >= 0 && c <= 53);
    }
    assert.ok(Number.isFinite(t.Total));
  }
  const t = core.parseTable(cases[3]);
  assert.deepEqual(t.Seats.map((s) => s.Player), ["a", "", "", "", "5", ""]);
  assert.deepEqual(t.Seats[0].Cards.slice(0, 1), [0]);
  assert.deepEqual(t.Seats.slice(0, 4).map((s) => s.Cards[0]), [0, 0, 0, 53]);
  assert.deepEqual(core.parseTable(cases[4]).Board, [0, 52, 0, 0, 0]);
});

test("card codes find their cells in the deck image, the back and the empty place included", () => {
  // code = (rank - 2) * 4 + suit, suits c d h s = 1 to 4; the deck's rows are c d h s, columns 2 to A.
  assert.deepEqual(core.cardCell(1), { col: 0, row: 0 });
  assert.equal(core.cardName(1), "2c");
  assert.equal(core.cardName(51), "Ah");
  assert.deepEqual(core.cardCell(51), { col: 12, row: 2 }, "Ah at x 864, y 200 of the deck");
  assert.equal(core.cardName(52), "As");
  assert.equal(core.cardName(4 * 8 + 2), "Td");
  assert.deepEqual(core.cardCell(53), { col: 0, row: 4 }, "a hidden card is the back");
  for (const none of [0, "", null, 54, -1, 2.5, "x"]) assert.equal(core.cardCell(none), null, String(none));
  const names = new Set();
  for (let c = 1; c <= 52; c++) names.add(core.cardName(c));
  assert.equal(names.size, 52);
});

test("seat places go clockwise round the oval from the top and stay inside the table box", () => {
  for (let n = 2; n <= core.MAX_SEATS; n++) {
    const p = core.seatPositions(n);
    assert.equal(p.length, n);
    for (const q of p) assert.ok(q.x >= 0 && q.x <= 100 && q.y >= 0 && q.y <= 100);
    assert.ok(p[0].x > 50 && p[0].y <= 50, "seat 1 is right of the top centre (two seats: the right end)");
    // Clockwise on the screen: the angles rise.
    const angle = (q) => Math.atan2(q.y - 50, q.x - 50);
    for (let k = 1; k < n; k++) {
      let d = angle(p[k]) - angle(p[k - 1]);
      if (d < 0) d += 2 * Math.PI;
      assert.ok(d > 0 && d < Math.PI + 1e-9, n + " seats, seat " + (k + 1));
    }
    const keys = new Set(p.map((q) => q.x + "," + q.y));
    assert.equal(keys.size, n, "no two seats in one place");
  }
  // A wide, short oval: the seats keep equal distances (in pixels: x is scaled by the aspect), so
  // the ends of the table are not crowded.
  const aspect = 1.78;
  const p = core.seatPositions(9, 59, 41, aspect);
  const gaps = p.map((q, k) => {
    const r = p[(k + 1) % p.length];
    return Math.hypot((r.x - q.x) * aspect, r.y - q.y);
  });
  assert.ok(Math.min(...gaps) > 0.8 * Math.max(...gaps), JSON.stringify(gaps));
  assert.ok(Math.max(...p.map((q) => q.x)) > 100, "the oval may reach past the felt into the stage");
  assert.equal(Math.min(...p.map((q) => q.y)) >= 50 - 41 - 0.1, true);
  // The player's own seat turns to the bottom centre; the others follow clockwise at the same places
  // the table has, whatever the seat.
  for (let n = 2; n <= core.MAX_SEATS; n++) {
    for (let mine = 1; mine <= n; mine++) {
      const turned = core.seatPositions(n, 47, 45, 16 / 9, mine);
      assert.deepEqual(turned[mine - 1], { x: 50, y: 95 }, n + " seats, seat " + mine);
      const next = turned[mine % n];
      if (n > 2) assert.ok(next.x < 50, "the next seat clockwise is left of the player's");
      const places = (list) => list.map((q) => q.x + "," + q.y).sort().join(" ");
      assert.equal(places(turned), places(core.seatPositions(n, 47, 45, 16 / 9, 1)), "one set of places");
    }
  }
  assert.deepEqual(core.seatPositions(6, 47, 45, 16 / 9, 0), core.seatPositions(6, 47, 45, 16 / 9), "no seat: as drawn for a watcher");
  // A watcher's upright table keeps every seat off the middle of the long sides (beside the board).
  for (let n = 2; n <= core.MAX_SEATS; n++) {
    const upright = core.seatPositions(n, 40, 42, 0.55);
    assert.ok(upright.every((q) => Math.abs(q.y - 50) > 5), n + " seats: " + JSON.stringify(upright));
  }
});

test("bet chips add up to the bet, largest first", () => {
  const values = [0.01, 0.05, 0.25, 1, 5, 25, 100, 500, 1e3, 5e3];
  for (const amount of [0.01, 1, 6.3, 40, 155.75, 999]) {
    const stack = core.chipStack(amount, 100);
    const sum = stack.reduce((a, k) => a + Math.round(values[k] * 100), 0);
    assert.equal(sum, Math.round(amount * 100), String(amount));
    for (let i = 1; i < stack.length; i++) assert.ok(stack[i] <= stack[i - 1]);
  }
  assert.deepEqual(core.chipStack(0), []);
  assert.deepEqual(core.chipStack("x"), []);
  assert.ok(core.chipStack(1e9 - 0.01, 8).length <= 8, "a limit bounds the drawing");
});

test("the buy-in range comes from the Invite, cut to the balance, and typed amounts are checked against it", () => {
  const invite = { Command: "Invite", Table: "Open", Type: "R", Timer: 30, MinBuyIn: 40, MaxBuyIn: 200, DefBuyIn: 100,
    Balance: 1000, Primary: "Yes", Rathole: "No" };
  let r = core.buyInRange(invite);
  assert.deepEqual([r.Min, r.Max, r.Default, r.Timer, r.Enough, r.Rathole, r.Primary], [40, 200, 100, 30, true, false, true]);
  r = core.buyInRange(Object.assign({}, invite, { Balance: 75, DefBuyIn: 100 }));
  assert.deepEqual([r.Max, r.Default, r.Enough], [75, 75, true], "a balance below the maximum is the top");
  r = core.buyInRange(Object.assign({}, invite, { Balance: 30 }));
  assert.equal(r.Enough, false, "a balance below the minimum cannot buy in");
  r = core.buyInRange(Object.assign({}, invite, { MinBuyIn: 120, Rathole: "Yes", DefBuyIn: 0, Timer: "x", Primary: "No" }));
  assert.deepEqual([r.Min, r.Default, r.Rathole, r.Timer, r.Primary], [120, 120, true, 0, false]);
  r = core.buyInRange({ MinBuyIn: "x", MaxBuyIn: -5, Balance: {} });
  assert.equal(r.Enough, false);
  r = core.buyInRange(Object.assign({}, invite, { MinBuyIn: 400, MaxBuyIn: 2000, DefBuyIn: 1200, Balance: 900 }));
  assert.deepEqual([r.Max, r.Default], [900, 900], "a default above the balance is held to it");

  // Add Chips proposes the table's default buy-in, within what may be added now
  // (def, tableMin, least, most, chip) -> amount: never the most the balance allows by itself.
  const adds = [
    [[100, 40, 40, 900, 1], 100, "a busted seat: the default"],
    [[100, 40, 10, 170, 1], 100, "a short stack: the default on top"],
    [[100, 40, 1, 50, 1], 50, "up to the table's maximum"],
    [[0, 40, 40, 900, 1], 40, "the default unknown: the table's minimum"],
    [[1200, 400, 400, 800, 1], 800, "a default above the balance: held to it"],
    [[100, 40, 40, 0, 1], 0, "nothing may be added"],
    [[100, 40, 40, 30, 1], 30, "a balance below the minimum: what there is (the table refuses it)"],
    [[2.4, 1, 0.87, 10, 0.25], 2.5, "on the table's chip"]
  ];
  for (const [args, expected, what] of adds) assert.equal(core.addChipsDefault(...args), expected, what);

  const cases = [
    ["100", 40, 200, { ok: true, amount: 100 }],
    [" 1,000 ", 40, 2000, { ok: true, amount: 1000 }],
    ["40", 40, 200, { ok: true, amount: 40 }],
    ["200.00", 40, 200, { ok: true, amount: 200 }],
    ["39.99", 40, 200, { ok: false, error: "min" }],
    ["200.01", 40, 200, { ok: false, error: "max" }],
    ["", 40, 200, { ok: false, error: "number" }],
    ["1e3", 40, 2000, { ok: false, error: "number" }],
    ["-50", 0, 200, { ok: false, error: "number" }],
    ["12.345", 0, 200, { ok: false, error: "number" }],
    ["9".repeat(20), 0, 1e30, { ok: false, error: "number" }],
    ["<b>", 0, 200, { ok: false, error: "number" }]
  ];
  for (const [text, min, max, want] of cases) assert.deepEqual(core.checkAmount(text, min, max), want, text);
});

test("the table view reads only members the packet catalogue describes, and sends the client packets as described", () => {
  const catalogue = JSON.parse(fs.readFileSync(path.join(root, "resources", "protocol", "packets.json"), "utf8"));
  const members = (side, id) => catalogue[side][id].Members.map((m) => m.Name);
  const read = {
    OpenTable: ["Table", "Type", "Graphic", "OnColor", "Primary"],
    TableBanners: ["Table", "Type", "Left", "Middle", "Right"],
    TableMessage: ["Table", "Type", "Text"],
    TableHeader: ["Table", "Type", "Hand"],
    TableInfo: ["Table", "Type", "Desc", "Line", "Target"],
    PlayerStats: ["Table", "Type", "Line"],
    PlayerInfo: ["Table", "Type", "Count", "Player", "Chips", "Net"],
    Waiting: ["Table", "Type", "Count", "Wait"],
    TableSelect: ["Name", "Password", "Players"],
    Invite: ["Table", "Timer", "MinBuyIn", "MaxBuyIn", "DefBuyIn", "Balance", "Primary", "Rathole"],
    Reserve: ["Table", "Type", "Player", "Seat"],
    Dealer: ["Table", "Type", "Dealer"],
    SitOut: ["Table", "Type", "Show"],
    BadPassword: ["Table", "Type", "Local"],
    TableCapBanner: ["Table", "Type", "Cap"],
    TablesWaiting: ["Tables"],
    Table: ["Table", "Type", "State"]
  };
  for (const [id, names] of Object.entries(read)) {
    assert.ok(catalogue.Server[id], id);
    for (const name of names) assert.ok(members("Server", id).includes(name), id + "." + name);
  }
  // What the window sends, built as the page builds it: exactly the catalogue's members, in order.
  const sent = {
    OpenTable: { Table: "Open", Type: "R", Password: "" },
    CloseTable: { Table: "Open", Type: "R" },
    TableInfo: { Table: "Open", Type: "R" },
    RequestSeat: { Table: "Open", Type: "R", Password: "", Seat: "3" },
    RSVP: { Table: "Open", Type: "R", BuyIn: "100", AutoRebuy: "No" },
    LeaveSeat: { Table: "Open", Type: "R" },
    AddChips: { Table: "Open", Type: "R", Amount: "Max", AutoRebuy: "No" },
    Register: { Table: "Open", Type: "R", Password: "" },
    Unregister: { Table: "Open", Type: "R", Password: "" },
    SitOut: { Table: "Open", Type: "R", Box: "SitHand", Checked: "Yes" }
  };
  for (const [id, fields] of Object.entries(sent)) {
    const packet = JSON.parse(core.clientPacket(id, fields, "S1", 7));
    const required = catalogue.Client[id].Members.filter((m) => !m.Optional).map((m) => m.Name);
    assert.deepEqual(Object.keys(packet), required, id);
    const forms = Object.fromEntries(catalogue.Client[id].Members.map((m) => [m.Name, m.Form]));
    for (const [name, v] of Object.entries(packet)) {
      if (forms[name] === "yesno") assert.ok(v === "Yes" || v === "No", id + "." + name);
      if (forms[name] === "text") assert.equal(typeof v, "string", id + "." + name);
    }
  }
});

test("the bet controls keep a raise within MinRaise..MaxRaise on the table's chips, the slider on big blinds", () => {
  // No limit 1/2: facing the big blind from the small blind with 150 behind.
  const nl = core.betBounds({ MinRaise: 4, MaxRaise: 151, Multiple: 1, Call: 1, Bet: 1, Pot: 3, BB: 2, Preflop: "Yes" });
  assert.deepEqual([nl.min, nl.max, nl.step, nl.unit, nl.fixed], [4, 151, 1, 2, false]);
  const cases = [[0, 4], [-5, 4], [3.9, 4], [4, 4], [7.4, 7], [7.6, 8], [150.9, 151], [151, 151], [1e9, 151], [NaN, 4], ["x", 4]];
  for (const [wanted, got] of cases) assert.equal(core.clampAmount(wanted, nl), got, String(wanted));
  // The slider (and its arrow keys) moves by big blinds: the minimum, then every multiple of the big
  // blind above it, then everything.
  assert.equal(core.sliderSteps(nl), 74);
  assert.deepEqual([0, 1, 2, 72, 73, 74, 99].map((k) => core.sliderAmount(nl, k)), [4, 6, 8, 148, 150, 151, 151]);
  const odd = core.betBounds({ MinRaise: 5, MaxRaise: 20, Multiple: 1, BB: 2 });
  assert.deepEqual([0, 1, 2, 7, 8].map((k) => core.sliderAmount(odd, k)), [5, 6, 8, 18, 20], "whole big blinds after an odd minimum");
  for (let k = 0; k <= 8; k++) assert.equal(core.sliderPosition(odd, core.sliderAmount(odd, k)), k, String(k));
  assert.equal(core.sliderPosition(odd, 11), 4, "an amount between two places: the nearer one");
  // Cents at a table of small blinds 0.05/0.10 with a smallest chip of 0.05: amounts on the chip.
  const cents = core.betBounds({ MinRaise: 0.2, MaxRaise: 9.35, Multiple: 0.05, BB: 0.1 });
  assert.equal(core.clampAmount(1.27, cents), 1.25);
  assert.equal(core.readAmount("1.28", cents), 1.3);
  assert.equal(core.sliderAmount(cents, 1), 0.3);
  // Half chips: steps of 0.5 counted from an odd minimum; the top is reachable though off the steps.
  const half = core.betBounds({ MinRaise: 1.5, MaxRaise: 10.25, Multiple: 0.5 });
  assert.equal(core.clampAmount(2.2, half), 2.0);
  assert.equal(core.clampAmount(2.3, half), 2.5);
  assert.equal(core.clampAmount(10.1, half), 10);
  assert.equal(core.sliderSteps(half), 18);
  assert.equal(core.sliderAmount(half, 0), 1.5);
  assert.equal(core.sliderAmount(half, 1), 2);
  assert.equal(core.sliderAmount(half, 17), 10);
  assert.equal(core.sliderAmount(half, 18), 10.25);
  assert.equal(core.sliderAmount(half, 99), 10.25);
  for (let k = 0; k <= 18; k++) assert.equal(core.sliderPosition(half, core.sliderAmount(half, k)), k, String(k));
  // Tenths never drift: 0.1 steps over a long range land on exact tenths.
  const tenths = core.betBounds({ MinRaise: 0.2, MaxRaise: 100, Multiple: 0.1 });
  for (let k = 0; k < 998; k += 37) assert.equal(core.amountText(core.sliderAmount(tenths, k)), ((2 + k) / 10).toString());
  // Limit: one amount, no slider.
  const fixed = core.betBounds({ MinRaise: 4, MaxRaise: 4, IncRaise: 0, Multiple: 1 });
  assert.equal(fixed.fixed, true);
  assert.equal(core.sliderSteps(fixed), 0);
  assert.deepEqual(core.quickAmounts(fixed), []);
  // A damaged packet: a range upside down or missing is one amount, never NaN.
  const bad = core.betBounds({ MinRaise: "lots", MaxRaise: -3, Multiple: 0 });
  assert.deepEqual([bad.min, bad.max, bad.step, bad.fixed], [0, 0, 0.0001, true]);
  // The turn asked again (the time bank at the warning): the chosen amount stays while the new range
  // holds it on the chips; otherwise the caller starts from the minimum.
  const again = core.betBounds({ MinRaise: 4, MaxRaise: 151, Multiple: 0.01, BB: 2 });
  for (const [chosen, kept] of [[4.06, 4.06], [4, 4], [151, 151], [150.99, 150.99], [3.99, null], [151.01, null],
    [4.065, null], [null, null], [undefined, null], [NaN, null]]) {
    assert.equal(core.keptAmount(chosen, again), kept, String(chosen));
  }
  assert.equal(core.keptAmount(7, nl), 7);
  assert.equal(core.keptAmount(1.27, cents), null, "off the table's chips");
});

test("the hand's keys: F folds or mucks, C checks, calls or brings in, R bets or raises, 1 to 5 the quick amounts", () => {
  const turn = { Button1: "Fold", Button2: "Call", Button3: "Raise", Button4: "" };
  assert.deepEqual(["f", "F", "c", "k", "r", "b", "1", "5", "6", "x", "Enter"].map((k) => core.hotkey(k, turn)),
    ["Fold", "Fold", "Call", "Call", "Raise", "Raise", { quick: 0 }, { quick: 4 }, null, null, null]);
  const check = { Button1: "Fold", Button2: "Check", Button3: "" };
  assert.deepEqual(["c", "r", "1"].map((k) => core.hotkey(k, check)), ["Check", null, null], "nothing to raise: no raise key");
  assert.equal(core.hotkey("c", { Button1: "Bring", Button2: "", Button3: "Raise" }), "Bring");
  assert.equal(core.hotkey("f", { Button1: "Bring", Button2: "", Button3: "Raise" }), null, "no fold on the bring-in");
  assert.equal(core.hotkey("f", { Button1: "Muck", Button3: "Show" }), "Muck");
  assert.equal(core.hotkey("f", null), null);
  assert.equal(core.hotkey("f", { Button1: "Leave", Button2: "Sitout", Button3: "Add Chips" }), null, "the bust buttons have no keys");
});

test("buy-ins and added chips go on the table's smallest chip", () => {
  assert.equal(core.snapToChip(123.4, 1), 123);
  assert.equal(core.snapToChip(123.5, 1), 124);
  assert.equal(core.snapToChip(7.3, 0.25), 7.25);
  assert.equal(core.snapToChip(7.3, 0), 7.3, "no chip known: the amount as it is");
  assert.equal(core.snapToChip("x", 1), 0);
});

test("amounts go out as plain numbers with a dot, and typed amounts read with or without grouping", () => {
  const cases = [[0, "0"], [5, "5"], [1000, "1000"], [1234567.5, "1234567.5"], [12.25, "12.25"], [0.0001, "0.0001"],
    [2.1000000000000001, "2.1"], [-3, "0"], ["", "0"], [null, "0"]];
  for (const [value, text] of cases) assert.equal(core.amountText(value), text, String(value));
  const b = core.betBounds({ MinRaise: 4, MaxRaise: 2000, Multiple: 0.5 });
  assert.equal(core.readAmount("1,000", b), 1000);
  assert.equal(core.readAmount(" 12.5 ", b), 12.5);
  assert.equal(core.readAmount("12.", b), 12);
  assert.equal(core.readAmount("3", b), 4);
  assert.equal(core.readAmount("99999", b), 2000);
  for (const bad of ["", "abc", "1e3", "-5", "1.2.3", "0x10", "12.34567"]) assert.equal(core.readAmount(bad, b), null, bad);
});

test("the quick amounts: minimum, big blinds before the flop, half the pot and the pot after the call, everything", () => {
  // Pot limit after the flop: pot 20, a bet of 5 to call, 100 behind.
  const b = core.betBounds({ MinRaise: 10, MaxRaise: 40, Multiple: 1, Call: 5, Bet: 0, Pot: 25, BB: 2, Preflop: "No" });
  assert.deepEqual(core.quickAmounts(b).map((q) => [q.key, q.amount]),
    [["TableButtonMin", 10], ["HalfPot", 20], ["TableButtonPot", 35], ["TableButtonMax", 40]]);
  // Before the flop: 3 and 4 big blinds; a pot raise equal to one of them is not repeated.
  const pre = core.betBounds({ MinRaise: 4, MaxRaise: 100, Multiple: 1, Call: 1, Bet: 1, Pot: 3, BB: 2, Preflop: "Yes" });
  assert.deepEqual(core.quickAmounts(pre).map((q) => [q.key, q.arg, q.amount]),
    [["TableButtonMin", undefined, 4], ["TableButtonBBx", 3, 6], ["TableButtonBBx", 4, 8], ["TableButtonMax", undefined, 100]]);
  // Short stack: everything collapses to the one amount.
  const all = core.betBounds({ MinRaise: 7, MaxRaise: 7.5, Multiple: 0.5, Call: 2, Bet: 0, Pot: 30, BB: 2 });
  assert.deepEqual(core.quickAmounts(all).map((q) => q.amount), [7, 7.5]);
});

test("hand values read as the server's hand descriptions, short while the hand is incomplete", () => {
  const defaults = {
    HandRoyalFlush: "a Royal Flush", HandStraightFlushLong: "a Straight Flush, %1% to %2%",
    HandFourOfAKindLong: "Four of a Kind, %1% +%2%", HandFullHouseLong: "a Full House, %1% full of %2%",
    HandFlushLong: "a Flush, %1% high +%2%", HandStraightLong: "a Straight, %1% to %2%",
    HandThreeOfAKindLong: "Three of a Kind, %1% +%2%", HandTwoPairLong: "Two Pair, %1% and %2% +%3%",
    HandPairShort: "a Pair of %1%", HandPairLong: "a Pair of %1% +%2%", HandHighCardShort: "High Card %1%",
    HandHighCardLong: "High Card %1% +%2%", GameNone: "None", HandHelper: "You have %1%", HandHelperHiLo: "Hi: %1%  Lo: %2%"
  };
  const words = ["Ace", "Deuce", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Jack", "Queen", "King"];
  const plurals = ["Aces", "Deuces", "Threes", "Fours", "Fives", "Sixes", "Sevens", "Eights", "Nines", "Tens", "Jacks", "Queens", "Kings"];
  words.forEach((w, i) => { defaults["Cards" + w] = w; defaults["Cards" + plurals[i]] = plurals[i]; });
  const text = (key, args) => core.fillText(defaults[key], args);
  const cases = [
    [0x9edcba, false, "a Royal Flush"],
    [0x998765, false, "a Straight Flush, Five to Nine"],
    [0x554321, false, "a Straight, Ace to Five"],
    [0x598765, true, "a Straight, Ace to Nine"],
    [0x8cccc9, false, "Four of a Kind, Queens +9"],
    [0x7aaa33, false, "a Full House, Tens full of Threes"],
    [0x6aaa33, true, "a Full House, Tens full of Threes"],
    [0x6d9742, false, "a Flush, King high +9742"],
    [0x7d9742, true, "a Flush, King high +9742"],
    [0x4777e2, false, "Three of a Kind, Sevens +A2"],
    [0x477700, false, "Three of a Kind, Sevens"],
    [0x3bb55e, false, "Two Pair, Jacks and Fives +A"],
    [0x2ee000, false, "a Pair of Aces"],
    [0x2eed93, false, "a Pair of Aces +K93"],
    [0x1d0000, false, "High Card King"],
    [0x1d9000, false, "High Card King +9"],
    [0, false, "?"], [0x0fffff, false, "?"], [-1, false, "?"]
  ];
  for (const [value, six, want] of cases) assert.equal(core.handDescription(value, six, text), want, value.toString(16));
  assert.equal(core.lowDescription(0x86421, text), "8642A");
  assert.equal(core.lowDescription(0xffffff, text), "None");
  assert.equal(core.handHelperText(0x2ee000, 0, false, "holdem", text), "You have a Pair of Aces");
  assert.equal(core.handHelperText(0x1d9000, 0x86421, false, "omaha", text), "Hi: High Card King +9  Lo: 8642A");
  assert.equal(core.handHelperText(0x1d9000, 0x75321, false, "razz", text), "You have 7532A");
  assert.equal(core.handHelperText(0, 0, false, "holdem", text), "");
});

test("the player's own cards: the un-masked faces go on the places the table shows face down", () => {
  const back = 53;
  assert.deepEqual(core.ownCards([back, back, 0, 0, 0, 0, 0], [52, 1, 0, 0, 0, 0], "holdem"), [52, 1, 0, 0, 0, 0, 0]);
  assert.deepEqual(core.ownCards([back, back, back, back, 0, 0, 0], [5, 6, 7, 8, 0, 0], "omaha"), [5, 6, 7, 8, 0, 0, 0]);
  // Folded: the table shows no cards, so none appear whatever the last ECards said.
  assert.deepEqual(core.ownCards([0, 0, 0, 0, 0, 0, 0], [52, 1, 0, 0, 0, 0], "holdem"), [0, 0, 0, 0, 0, 0, 0]);
  // Stud: down cards 1 and 2, up cards from the streets, the seventh down card from the last ECards.
  assert.deepEqual(core.ownCards([back, back, 30, 31, 32, 33, back], [10, 11, 12, 0, 0, 0], "stud"), [10, 11, 30, 31, 32, 33, 12]);
  // Un-masked rubbish never becomes a card face.
  assert.deepEqual(core.ownCards([back, back, 0, 0, 0, 0, 0], [99, 53, 0, 0, 0, 0], "holdem"), [back, back, 0, 0, 0, 0, 0]);
  const vectors = JSON.parse(fs.readFileSync(path.join(root, "resources", "protocol", "masking_vectors.json"), "utf8"));
  const v = vectors.Cards[0];
  const faces = core.unmaskCards(v.Seed, v.Salt, v.Masked);
  const shown = core.ownCards([back, back, back, back, back, back, 0], faces, "omaha6");
  assert.deepEqual(shown.slice(0, 6), faces.map((c) => (c && c !== 53 ? c : back)));
});

test("the hand's packets keep bets, pots and chips: what goes in front of the seats ends in the pots and the winner's stack", () => {
  const state = core.parseTable({ Seats: 3, Game: "holdem", Player: ["ann", "bob", ""], Chips: [100, 100, ""], Bet: [0, 0, 0] });
  const apply = (p) => assert.equal(core.applyHand(state, p), true, p.Command);
  apply({ Command: "Deal", Seats: "21" });
  assert.deepEqual(state.Seats.map((s) => s.Cards.slice(0, 2)), [[53, 53], [53, 53], [0, 0]]);
  // Blinds 0.5 / 1, a raise to 3.5 and a call.
  for (const [seat, bet, chips] of [[1, 0.5, 99.5], [2, 1, 99], [1, 3.5, 96.5], [2, 3.5, 96.5]]) {
    apply({ Command: "Bet", Seat: seat, Bet: bet });
    apply({ Command: "ActionChips", Seat: seat, Chips: chips });
    apply({ Command: "Total", Total: core.potsAndBets(state) });
  }
  assert.equal(state.Total, 7);
  apply({ Command: "BetCollection", Pot: 1, Seat1: 3.5, Seat2: 3.5 });
  assert.deepEqual([state.Seats[0].Bet, state.Seats[1].Bet, state.Pots[0]], [0, 0, 7]);
  assert.equal(core.potsAndBets(state), 7);
  apply({ Command: "Flop", Stage: 0, Courchevel: "No", Board1: 52, Board2: 48, Board3: 44 });
  apply({ Command: "Turn", Stage: 0, Board4: 40 });
  apply({ Command: "River", Stage: 0, Board5: 1 });
  assert.deepEqual(state.Board, [52, 48, 44, 40, 1]);
  apply({ Command: "Flop", Stage: 2, Board1: 2, Board2: 3, Board3: 4 });
  assert.deepEqual(state.Board2, [2, 3, 4, 0, 0]);
  // Both players all in for the rest: a side pot is never needed, the showdown pays the pot.
  apply({ Command: "Bet", Seat: 1, Bet: 96.5 });
  apply({ Command: "Bet", Seat: 2, Bet: 96.5 });
  apply({ Command: "ActionChips", Seat: 1, Chips: 0 });
  apply({ Command: "ActionChips", Seat: 2, Chips: 0 });
  assert.equal(state.Seats[0].Chips + state.Seats[1].Chips + core.potsAndBets(state), 200, "chips are conserved");
  apply({ Command: "BetCollection", Pot: 1, Seat1: 96.5, Seat2: 96.5 });
  assert.equal(state.Pots[0], 200);
  apply({ Command: "Cards", Seat: 2, Card1: 49, Card2: 50, Card3: 0, Card4: 0, Card5: 0, Card6: 0, Card7: 0 });
  assert.deepEqual(state.Seats[1].Cards.slice(0, 2), [49, 50]);
  apply({ Command: "PotAward", Pot: 1, Board: 1, Seat2: 200, Mask2: "1110011" });
  apply({ Command: "ActionChips", Seat: 2, Chips: 200 });
  assert.deepEqual([state.Pots[0], state.Seats[1].Won, state.Seats[1].Mask, state.Seats[1].Chips], [0, 200, "1110011", 200]);
  assert.equal(state.Seats[0].Chips + state.Seats[1].Chips + core.potsAndBets(state), 200, "chips are conserved");
  // A split pot with an odd chip and a side pot.
  core.clearHand(state);
  state.Pots[0] = 3; state.Pots[1] = 4;
  apply({ Command: "PotAward", Pot: 2, Board: 1, Seat1: 4 });
  apply({ Command: "PotAward", Pot: 1, Board: 1, Seat1: 2, Seat2: 1 });
  assert.deepEqual([state.Pots[0], state.Pots[1], state.Seats[0].Won, state.Seats[1].Won], [0, 0, 6, 1]);
  // A raked pot: the rake leaves the pot when it is taken, so the award empties the table.
  core.clearHand(state);
  state.Seats[0].Chips = 96.5; state.Seats[1].Chips = 96.5;
  apply({ Command: "BetCollection", Pot: 1, Seat1: 3.5, Seat2: 3.5 });
  apply({ Command: "PotRake", Pot: 1, Value: 6.65, Total: 6.65, Rake: 0.35 });
  assert.deepEqual([state.Pots[0], state.Total], [6.65, 6.65]);
  apply({ Command: "PotAward", Pot: 1, Board: 1, Seat1: 3.33, Seat2: 3.32 });
  assert.deepEqual([state.Pots[0], state.Total], [0, 0], "nothing is left on the table after the award");
  // Stud streets: each seat's up card lands on its street's place; seventh street shows a back.
  core.clearHand(state);
  state.Game = "stud";
  apply({ Command: "Deal", Seats: "12" });
  apply({ Command: "Street", Street: 3, Cards: [30, 31, 0, 0, 0, 0, 0, 0, 0, 0] });
  apply({ Command: "Street", Street: 7, Cards: [53, 53, 0, 0, 0, 0, 0, 0, 0, 0] });
  assert.deepEqual(state.Seats[0].Cards, [53, 53, 30, 0, 0, 0, 53]);
  // Seat 10 is the digit 0 of a Deal.
  const ten = core.parseTable({ Seats: 10, Game: "omaha", Player: ["a", "", "", "", "", "", "", "", "", "j"] });
  core.applyHand(ten, { Command: "Deal", Seats: "01" });
  assert.deepEqual([ten.Seats[9].Cards.slice(0, 4), ten.Seats[0].Cards.slice(0, 4)], [[53, 53, 53, 53], [53, 53, 53, 53]]);
});

test("hostile hand packets change nothing outside the table and never throw", () => {
  const state = core.parseTable({ Seats: 2, Player: ["a", "b"], Chips: [10, 10] });
  const bad = [{ Command: "Bet", Seat: 9, Bet: 5 }, { Command: "Bet", Seat: "1; x", Bet: "lots" }, { Command: "BetCollection", Pot: 99, Seat1: {} },
    { Command: "PotAward", Pot: "x", Seat1: -5, Mask1: "<img>" }, { Command: "Cards", Seat: 0 }, { Command: "Street", Street: 99, Cards: "x" },
    { Command: "Flop", Stage: "2", Board1: 99, Board2: -1, Board3: "53" }, { Command: "Deal", Seats: "x9y" }, { Command: "HotSeat", Seat: 3 },
    { Command: "Total", Total: -1 }, { Command: "ActionChips", Seat: 2, Chips: null }, { Command: "PotRake", Pot: 12, Value: 5, Total: "x" },
    { Command: "PotRake", Pot: 1, Value: -3, Total: -3 }, { Command: "Nothing" }, {}];
  for (const p of bad) core.applyHand(state, p);
  assert.equal(state.Seats.length, 2);
  assert.equal(state.Turn, 0);
  assert.equal(state.Total, 0);
  assert.equal(state.Seats[1].Chips, 0);
  assert.equal(state.Seats[0].Bet, 0);
  assert.deepEqual(state.Pots, [0, 0, 0, 0, 0, 0, 0, 0, 0]);
  assert.equal(state.Seats[0].Mask, "");
  assert.deepEqual(state.Board2, [0, 0, 0, 0, 0], "a Deal starts the hand afresh");
  for (const s of state.Seats) for (const c of s.Cards) assert.ok(c >= 0 && c <= 53);
});

test("a ticked pre-action box answers the turn only while it still fits", () => {
  const facing = (call) => ({ Button1: "Fold", Button2: call ? "Call" : "Check", Button3: "Raise", Call: call });
  const cases = [
    [{ box: "checkfold" }, facing(0), "Check"], [{ box: "checkfold" }, facing(4), "Fold"],
    [{ box: "fold" }, facing(0), "Fold"], [{ box: "check" }, facing(2), ""], [{ box: "check" }, facing(0), "Check"],
    [{ box: "call", call: 2 }, facing(2), "Call"], [{ box: "call", call: 2 }, facing(6), ""],
    [{ box: "callany" }, facing(50), "Call"], [{ box: "callany" }, facing(0), "Check"],
    [null, facing(2), ""], [{ box: "callany" }, { Button1: "Bring", Button3: "Bet" }, ""],
    [{ box: "fold" }, { Button1: "Muck", Button3: "Show" }, ""]
  ];
  for (const [choice, buttons, want] of cases) assert.equal(core.preAction(choice, buttons), want, JSON.stringify([choice, buttons]));
});

test("the hand's packets are read by the members the catalogue describes, and Button goes out as described", () => {
  const catalogue = JSON.parse(fs.readFileSync(path.join(root, "resources", "protocol", "packets.json"), "utf8"));
  const members = (side, id) => catalogue[side][id].Members.map((m) => m.Name);
  const read = {
    Bet: ["Seat", "Bet"], Total: ["Total"], ActionChips: ["Seat", "Chips", "Sound", "Time", "Action1", "Action2"],
    BetCollection: ["Pot", "Seats"], PotRake: ["Pot", "Value", "Total"], PotAward: ["Pot", "Board", "Seats"], Deal: ["Seats"], Cards: ["Seat", "Card1", "Card7"],
    Street: ["Street", "Cards"], PreFlop: ["Board1"], Flop: ["Stage", "Board1", "Board2", "Board3"], Turn: ["Stage", "Board4"],
    River: ["Stage", "Board5"], HotSeat: ["Seat"], TimeLeft: ["Seat", "Time", "Beep"], Clear: ["Table", "Type"],
    NextMove: ["Call"], FoldCards: ["Table", "Type"], TableGame: ["Game"], Chat: ["Player", "Text", "Color"], History: ["Hand", "Text"],
    SuspendChat: ["Suspend"], Replay: ["Data"], ECards: ["Salt", "Card1", "Card6", "Hand"], HandHelper: ["HSalt", "HRank", "LSalt", "LRank", "SixPlus"],
    Buttons: ["Button1", "Button2", "Button3", "Button4", "Preflop", "BringIn", "Call", "MinRaise", "MaxRaise", "Multiple", "BB", "Bet", "Pot", "TimeBank"]
  };
  for (const [id, names] of Object.entries(read)) {
    assert.ok(catalogue.Server[id], id);
    for (const name of names) assert.ok(members("Server", id).includes(name), id + "." + name);
  }
  const sent = { Button: { Table: "Open", Type: "R", Button: "Raise", Amount: core.amountText(1000) },
    Chat: { Table: "Open", Type: "R", Text: "nice hand" } };
  for (const [id, fields] of Object.entries(sent)) {
    assert.deepEqual(Object.keys(JSON.parse(core.clientPacket(id, fields, "S1", 7))), members("Client", id), id);
  }
  assert.equal(JSON.parse(core.clientPacket("Button", sent.Button, "S1", 7)).Amount, "1000");
});

test("the seat's questions and boxes: packets read and sent by the members the catalogue describes", () => {
  const catalogue = JSON.parse(fs.readFileSync(path.join(root, "resources", "protocol", "packets.json"), "utf8"));
  const members = (side, id) => catalogue[side][id].Members.map((m) => m.Name);
  const read = { RunItTwice: ["Seats"], MixedChoice: ["Table", "Games", "Select"], Straddle: ["Check"], StraddleLive: ["Live"],
    Replay: ["Data"], TableGame: ["Straddle"], OpenTable: ["Straddle"], Table: ["State"] };
  for (const [id, names] of Object.entries(read)) {
    for (const name of names) assert.ok(members("Server", id).includes(name), id + "." + name);
  }
  const sent = {
    RunItTwice: { Table: "Open", Type: "R", Checked: "Yes" },
    Straddle: { Table: "Open", Type: "R", Checked: "No" },
    MixedChoice: { Table: "Open", Choice: "2" },
    SitOut: { Table: "Open", Type: "R", Box: "SitBlind", Checked: "Yes" }
  };
  for (const [id, fields] of Object.entries(sent)) {
    assert.deepEqual(Object.keys(JSON.parse(core.clientPacket(id, fields, "S1", 7))), members("Client", id), id);
  }
});

test("the table's run-it-twice offer, live straddle and chooser come from its Table packet, bounded", () => {
  const t = core.parseTable(Object.assign(core.parsePacket(TABLE_PACKET), { RunItTwice: "Yes", Straddle: "Yes", Special: 3 }));
  assert.equal(t.RunItTwice, true);
  assert.equal(t.StraddleLive, true);
  assert.equal(t.Special, 3);
  const plain = core.parseTable(core.parsePacket(TABLE_PACKET));
  assert.deepEqual([plain.RunItTwice, plain.StraddleLive, plain.Special], [false, false, 0]);
  for (const special of [4, -1, "x", 1e9]) assert.equal(core.parseTable({ Seats: 3, Special: special }).Special, 0, String(special));
});

test("run-it-twice choices: one flag a seat, cut to the table, anything but Yes is No", () => {
  const cases = [
    [["Yes", "No", "Yes"], 3, [true, false, true]],
    [["Yes"], 3, [true, false, false]],
    [["Yes", "Yes", "Yes", "Yes"], 2, [true, true]],
    [["yes", 1, true, null, {}], 5, [false, false, false, false, false]],
    ["Yes", 2, [false, false]],
    [undefined, 2, [false, false]],
    [new Array(50).fill("Yes"), 99, new Array(core.MAX_SEATS).fill(true)]
  ];
  for (const [seats, count, want] of cases) assert.deepEqual(core.runTwiceSeats(seats, count), want, JSON.stringify(seats));
});

test("the game chooser's question: games as a list or its JSON text, the preselected one kept in range, an empty list closes", () => {
  const cases = [
    [{ Games: ["Limit Hold'em", "Limit Razz"], Select: 1 }, { open: true, games: ["Limit Hold'em", "Limit Razz"], select: 1 }],
    [{ Games: "[\"Limit Hold'em\",\"Limit Stud\"]", Select: "0" }, { open: true, games: ["Limit Hold'em", "Limit Stud"], select: 0 }],
    [{ Games: ["A", "B"], Select: 7 }, { open: true, games: ["A", "B"], select: 0 }],
    [{ Games: ["A", "B"], Select: -1 }, { open: true, games: ["A", "B"], select: 0 }],
    [{ Games: "[]", Select: 0 }, { open: false, games: [], select: 0 }],
    [{ Games: [], Select: 0 }, { open: false, games: [], select: 0 }],
    [{ Games: "not json", Select: 2 }, { open: false, games: [], select: 0 }],
    [{ Games: { 0: "A" } }, { open: false, games: [], select: 0 }],
    [{ Games: [null, 5, { x: 1 }, ["y"]] }, { open: true, games: ["", "5", "", ""], select: 0 }]
  ];
  for (const [packet, want] of cases) assert.deepEqual(core.mixedChoice(packet), want, JSON.stringify(packet));
  const long = core.mixedChoice({ Games: new Array(500).fill("x".repeat(1000)) });
  assert.equal(long.games.length, 64);
  assert.equal(long.games[0].length, 100);
});

test("card texts of the history and the replay read back to the codes the card cells use", () => {
  for (let code = 1; code <= 52; code++) assert.equal(core.cardFromText(core.cardName(code)), code, String(code));
  const cases = [["??", 53], ["", 0], ["A", 0], ["Ahh", 0], ["1h", 0], ["Ax", 0], [null, 0], ["ah", 51], ["TC", 33]];
  for (const [text, want] of cases) assert.equal(core.cardFromText(text), want, String(text));
  const lists = [["AhKd", 7, [51, 46]], ["[Ah Kd] ", 7, [51, 46]], ["????", 7, [53, 53]], ["2c3c4c5c6c7c8c9c", 7, [1, 5, 9, 13, 17, 21, 25]],
    ["JcKs6h8d9d2c", 5, [37, 48, 19, 26, 30]], ["AhK", 7, [51]], ["Ahxx", 7, [51, 0]], ["", 5, []], [null, 5, []]];
  for (const [text, limit, want] of lists) assert.deepEqual(core.cardsFromText(text, limit), want, String(text));
});

// A "Replay" record as the table sends it (cards two letters each) after a hand run twice: two players all in before the
// flop, seat 3 a seat that sat out (no cards).
const REPLAY = {
  Hand: "1042", Game: "NL Hold'em", Board: "AhKd7c2s9h", Board2: "AhKd7cQs3d",
  Rabbit: [false, false, false, false, false], Dealer: 1, BringIn: 0, Pots: 1, Total: 200.5, Rake: 0,
  Seat: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], Name: ["ann", "bob", "cy", "", "", "", "", "", "", ""],
  Stack: [100, 100.25, 50, 0, 0, 0, 0, 0, 0, 0], Avatar: [1, 2, 3, 0, 0, 0, 0, 0, 0, 0],
  AvatarCrc: ["", "", "", "", "", "", "", "", "", ""], Cards: ["QhQd", "????", "", "", "", "", "", "", "", ""],
  Action: ["(+100.25) won", "(-100.25) lost", "", "", "", "", "", "", "", ""]
};

test("a replay record becomes the hand's seats, boards and steps: deal, streets, the second board, the result", () => {
  const r = core.parseReplay(REPLAY);
  assert.equal(r.Hand, "1042");
  assert.deepEqual(r.Seats.map((s) => [s.Seat, s.Player, s.Stack]), [[1, "ann", 100], [2, "bob", 100.25], [3, "cy", 50]]);
  assert.deepEqual(r.Seats[0].Cards, [core.cardFromText("Qh"), core.cardFromText("Qd")]);
  assert.deepEqual(r.Seats[1].Cards, [53, 53], "cards never shown stay backs");
  assert.deepEqual(r.Seats[2].Cards, []);
  assert.equal(r.Seats[0].Action, "(+100.25) won");
  assert.equal(r.Board.length, 5);
  assert.equal(r.Board2[3], core.cardFromText("Qs"));
  assert.deepEqual(r.Steps.map((s) => [s.name, s.board, s.board2]),
    [["deal", 0, 0], ["flop", 3, 0], ["turn", 4, 0], ["river", 5, 0], ["twice", 5, 5], ["result", 5, 5]]);
  assert.ok(r.Steps[r.Steps.length - 1].result);
  // A hand that ended before the flop: only the deal and the result.
  const early = core.parseReplay(Object.assign({}, REPLAY, { Board: "", Board2: "" }));
  assert.deepEqual(early.Steps.map((s) => s.name), ["deal", "result"]);
  // A hand that ended on the turn.
  assert.deepEqual(core.parseReplay(Object.assign({}, REPLAY, { Board: "AhKd7c2s", Board2: "" })).Steps.map((s) => s.name),
    ["deal", "flop", "turn", "result"]);
});

test("a damaged or hostile replay record gives a bounded hand and never throws", () => {
  const cases = [null, "text", 5, [], {}, { Name: "ann" }, { Name: [{}, ["x"], 7], Seat: [99, -1, "x"], Stack: ["1e400", null, "z"] },
    { Name: new Array(100).fill("x".repeat(500)), Board: "AhAhAhAhAhAhAh", Dealer: 55, Pots: -3, Total: "NaN" }];
  for (const data of cases) {
    const r = core.parseReplay(data);
    assert.ok(r.Seats.length <= core.MAX_SEATS, JSON.stringify(data));
    assert.ok(r.Board.length <= 5 && r.Board2.length <= 5);
    assert.ok(r.Dealer >= 0 && r.Dealer <= core.MAX_SEATS);
    assert.ok(r.Pots >= 0 && Number.isFinite(r.Total));
    for (const s of r.Seats) {
      assert.ok(s.Seat >= 1 && s.Seat <= core.MAX_SEATS);
      assert.ok(s.Player.length <= 60 && Number.isFinite(s.Stack));
      for (const c of s.Cards) assert.ok(c >= 0 && c <= 53);
    }
    assert.equal(r.Steps[0].name, "deal");
    assert.equal(r.Steps[r.Steps.length - 1].name, "result");
  }
  const mixed = core.parseReplay(cases[6]);
  assert.deepEqual(mixed.Seats.map((s) => [s.Seat, s.Player, s.Stack]), [[3, "7", 0]], "only names that are texts or numbers seat a player");
});

test("tournament table names give the tournament and the table number; other names give nothing", () => {
  const cases = [
    ["Cup - Table 1", { id: "Cup", number: 1 }],
    ["Sunday - Big - Table 12", { id: "Sunday - Big", number: 12 }],
    ["Cup - Table", null], ["Cup Table 3", null], [" - Table 3", null], ["", null], [null, null],
    ["Cup - Table 3x", null]
  ];
  for (const [name, want] of cases) assert.deepEqual(core.tourneyTable(name), want, String(name));
});

test("a tournament's players: those still in with table and chips, then the finished with their place", () => {
  const rows = core.tourneyPlayers({ Player: ["ann", "bob", "cy", "", "dee"], TNum: [2, 1, "", 1, ""],
    Chips: [3200, 1500, "Finished", 9, "Removed"], Rank: [1, 2, 3, 4, 5] });
  assert.deepEqual(rows.map((r) => [r.name, r.table, r.chips, r.rank, r.finished, r.removed]), [
    ["ann", 2, 3200, 1, false, false], ["bob", 1, 1500, 2, false, false], ["cy", 0, 0, 3, true, false],
    ["dee", 0, 0, 5, true, true]]);
  // Damaged or hostile arrays give what can be read, never a throw.
  assert.deepEqual(core.tourneyPlayers({ Player: "x", Chips: { a: 1 } }), []);
  assert.equal(core.tourneyPlayers({ Player: [{}, "z"], Chips: [1, {}] })[1].chips, 0);
  assert.deepEqual(core.tourneyWaiting({ Wait: ["ann *", "bob", "", "c *x"] }),
    [{ name: "ann", vote: true }, { name: "bob", vote: false }, { name: "c *x", vote: false }]);
});

test("the table strip reads the next break, the players left, the rank and the bounties from the statistics", () => {
  const own = ["Running time:      +0:12:05", "Level number:      3", "Next level:        -0:02:10",
    "Next blinds:       50 / 100", "Next break:        -0:47:50", "Players remaining: 7/9", "Hands dealt:       31",
    "Flops seen:        10", "Pots won:          4", "Largest stack:     4100", "Average stack:     1928",
    "Smallest stack:    300", "Your stack:        2500", "Your rank:         3/7", "Rebuys:            0",
    "Add-ons:           1", "Knockouts:         2", "Bounties:          $20"];
  const seen = core.tourneyStats(own, true);
  assert.deepEqual([seen.nextBreak, seen.remaining, seen.rank, seen.bounties], ["-0:47:50", "7/9", "3/7", "$20"]);
  assert.deepEqual(seen.labels, { nextBreak: "Next break", remaining: "Players remaining", rank: "Your rank", bounties: "Bounties" });
  // Without "Flops seen:" the rank is still fifth from the end; observers have no rank.
  const noFlops = own.filter((l) => !l.startsWith("Flops"));
  assert.equal(core.tourneyStats(noFlops, true).rank, "3/7");
  const watched = own.slice(0, 6).concat(own.slice(9, 12));
  const watching = core.tourneyStats(watched, false);
  assert.deepEqual([watching.nextBreak, watching.remaining, watching.rank], ["-0:47:50", "7/9", ""]);
  assert.equal(core.tourneyStats(["Next break: None"], true).nextBreak, "");
  assert.deepEqual(core.statLine("Next break:   None"), { label: "Next break:", value: "None" });
  assert.deepEqual(core.tourneyStats(null, true), { nextBreak: "", remaining: "", rank: "", bounties: "", labels: {} });
});

test("the level clock and a player's own finishing line", () => {
  for (const [s, want] of [[0, "0:00"], [9, "0:09"], [61, "1:01"], [600, "10:00"], [3909, "1:05:09"], [-5, "0:00"], ["x", "0:00"]])
    assert.equal(core.clockText(s), want, String(s));
  // The statistics write a countdown with its sign; the strip shows the time to go.
  for (const [text, want] of [["-0:01:12", 72], ["-1:00:05", 3605], ["  -0:00:00 ", 0], ["+0:12:05", 725], ["12:05", 725],
    ["None", -1], ["", -1], ["-0:1:2", -1], ["--0:01:12", -1], [null, -1]])
    assert.equal(core.countdownSeconds(text), want, String(text));
  assert.equal(core.clockText(core.countdownSeconds("-0:01:12")), "1:12");
  const cases = [
    ["ann finishes tournament in place #3", "ann", 3],
    ["Ann finishes tournament in place #1 and wins 450", "ann", 1],
    ["annie finishes tournament in place #2", "ann", 0],
    ["bob finishes tournament in place #2", "ann", 0],
    ["ann moved to table 2", "ann", 0],
    ["ann finishes #12 and wins ticket T#4", "ann", 12],
    ["ann", "ann", 0], ["", "", 0]
  ];
  for (const [line, name, place] of cases) assert.equal(core.finishPlace(line, name), place, line);
});

test("an ICM chop offer pairs each player with his stack and share; the lobby filters", () => {
  const offer = core.chopOffer({ Show: "Yes", Payouts: ["500", "300"], Players: ["ann", "bob"], Stacks: ["6000"],
    Chops: ["430.50", "369.50"] });
  assert.equal(offer.show, true);
  assert.deepEqual(offer.payouts, ["500", "300"]);
  assert.deepEqual(offer.players, [{ name: "ann", stack: "6000", chop: "430.50" }, { name: "bob", stack: "", chop: "369.50" }]);
  assert.equal(core.chopOffer({ Show: "No" }).show, false);
  const row = { ID: "Sunday Cup", Game: "No Limit Hold'em", Running: "No", Reg: 9, Max: 9, Primary: "Yes" };
  const cases = [
    [{}, true], [{ text: "cup" }, true], [{ text: "hold" }, true], [{ text: "omaha" }, false],
    [{ hideFull: true }, false], [{ hideRunning: true }, true], [{ currency: "secondary" }, false],
    [{ currency: "primary" }, true]
  ];
  for (const [filter, want] of cases) assert.equal(core.tourneyFilter(row, filter), want, JSON.stringify(filter));
  assert.equal(core.tourneyFilter(Object.assign({}, row, { Running: "Yes" }), { hideRunning: true }), false);
  assert.equal(core.tourneyFilter(Object.assign({}, row, { Max: 0 }), { hideFull: true }), true);
});

test("a tournament table's seats carry the bounty on each head and the chop box", () => {
  const s = core.parseTable({ Seats: 3, Player: ["ann", "", "bob"], Bounty: [5, 0, "2.50"], Chop: ["Yes", "No", "x"] });
  assert.deepEqual(s.Seats.map((x) => [x.Bounty, x.Chop]), [[5, true], [0, false], [2.5, false]]);
});

test("lobby texts: a registering tournament's status without its sort mark; an empty grid says why it is empty", () => {
  const statuses = [
    ["@ starts when full", "starts when full"], ["@ starts with 6 regs", "starts with 6 regs"], ["@manual start", "manual start"],
    ["Playing: 5/9", "Playing: 5/9"], ["*Playing: 2/9 late", "*Playing: 2/9 late"], ["Time", "Time"],
    ["mail@host", "mail@host"], ["", ""], [undefined, ""]
  ];
  for (const [text, shown] of statuses) assert.equal(core.lobbyStatus(text), shown, String(text));
  const grids = [
    ["ring", 3, 3, ""], ["ring", 0, 0, "GridEmptyRing"],
    ["tournaments", 0, 0, "GridEmptyTournaments"], ["sitandgo", 0, 0, "GridEmptySitAndGo"],
    ["tournaments", 4, 0, "GridEmptyFiltered"], ["sitandgo", 1, 0, "GridEmptyFiltered"], ["sitandgo", 2, 1, ""]
  ];
  for (const [tab, listed, shown, key] of grids) assert.equal(core.emptyGridKey(tab, listed, shown), key, tab + listed + shown);
});

test("a cash seat that sits out without chips is offered Add Chips instead of Ready; other buttons stay as sent", () => {
  const sitOut = { Button1: "Wait", Button2: "Ready", Button3: "", Button4: "" };
  const addChips = { Button1: "Leave", Button2: "Add Chips", Button3: "", Button4: "", Local: "Yes" };
  const cases = [
    [sitOut, "R", 0, addChips], [{ Button2: "Ready" }, "R", "", addChips],
    [sitOut, "R", 0.5, sitOut], [sitOut, "T", 0, sitOut],
    [{ Button1: "Fold", Button2: "Call" }, "R", 0, "same"], [{ Button1: "Leave", Button2: "Sitout", Button3: "Add Chips" }, "R", 0, "same"],
    [null, "R", 0, null]
  ];
  for (const [buttons, type, chips, want] of cases) {
    const got = core.offeredButtons(buttons, type, chips);
    if (want === "same") assert.equal(got, buttons);
    else assert.deepEqual(got, want, JSON.stringify([buttons, type, chips]));
  }
});

test("a seat lost without asking after sitting out tells the chips paid back; any other end of a seat tells nothing", () => {
  const away = { Player: "ann", Chips: 180, Action: 16, Away: "0:11" };
  const cases = [
    [away, false, false, { chips: 180 }],
    [Object.assign({}, away, { Chips: 0 }), false, false, { chips: 0 }],
    [Object.assign({}, away, { Action: 18 }), false, false, { chips: 180 }],  // waiting for the big blind, away still counting
    [away, true, false, null],                                                // still seated
    [away, false, true, null],                                                // he left or closed the table himself
    [Object.assign({}, away, { Away: "" }), false, false, null],              // playing: a table closed under him
    [Object.assign({}, away, { Action: 13, Chips: 0 }), false, false, null],  // a reservation that ran out
    [null, false, false, null]
  ];
  for (const [seat, still, asked, want] of cases) assert.deepEqual(core.lostSeat(seat, still, asked), want, JSON.stringify([seat, still, asked]));
});

test("information lines become label and value rows, the payout table and the level table, as the server writes them", () => {
  const lines = [
    "Tournament name:        Mix Cup", "Game:                   Mixed", "  1:                    Limit Hold'em",
    "Permissions:", "  Visible:              Yes", "Buy in:                 10+1", "Break:                  1 minutes every 2 levels",
    "", "Entrants   Payouts (%)", "2-4        100.00", "5-7        65.00 35.00", "8-10       50.00 30.00 20.00",
    "", "Payout Tickets: SeatA, SeatB", "",
    "Level     Stakes                   Game", "1         100/200/0                Limit Hold'em",
    "12        400/800/25               Limit Omaha Hi-Lo "
  ];
  const [info, payouts, tickets, levels] = core.infoSections(lines);
  assert.equal(info.kind, "pairs");
  assert.deepEqual(info.rows.map((r) => [r.label, r.value, r.indent, !!r.heading]), [
    ["Tournament name:", "Mix Cup", false, false], ["Game:", "Mixed", false, false], ["1:", "Limit Hold'em", true, false],
    ["Permissions:", "", false, true], ["Visible:", "Yes", true, false], ["Buy in:", "10+1", false, false],
    ["Break:", "1 minutes every 2 levels", false, false]
  ]);
  assert.deepEqual(payouts, { kind: "payouts", head: ["Entrants", "Payouts (%)"], places: 3,
    rows: [["2-4", "100.00"], ["5-7", "65.00", "35.00"], ["8-10", "50.00", "30.00", "20.00"]] });
  assert.deepEqual(tickets.rows, [{ label: "Payout Tickets: SeatA, SeatB", value: "", indent: false, heading: true }]);
  assert.deepEqual(levels, { kind: "levels", head: ["Level", "Stakes", "Game"],
    rows: [["1", "100/200/0", "Limit Hold'em"], ["12", "400/800/25", "Limit Omaha Hi-Lo"]] });
  // One game: two columns; the server's header ends in a blank.
  const plain = core.infoSections(["Level     Stakes ", "1         50/100/0 ", "2         100/200/0 "]);
  assert.deepEqual(plain, [{ kind: "levels", head: ["Level", "Stakes"], rows: [["1", "50/100/0"], ["2", "100/200/0"]] }]);
  // Statistics and a table's own information are pairs; damaged input gives bounded, empty sections.
  assert.deepEqual(core.infoSections(["Hands dealt:  12", "Rake:", "  2+ players:  5% (3 cap)"])[0].rows.map((r) => r.label),
    ["Hands dealt:", "Rake:", "2+ players:"]);
  assert.deepEqual(core.infoSections(null), []);
  assert.deepEqual(core.infoSections(["", "  ", ""]), []);
  assert.equal(core.infoSections(new Array(5000).fill("a:  b"))[0].rows.length, 1000);
  assert.deepEqual(core.infoSections([{ toString: null }, 12]).length, 1);
});

test("a tournament's level reads from its information as the table's banner writes its stakes", () => {
  const info = [
    "Tournament name:        Sit-and-Go 6-Max", "Level duration:         5 minutes", "",
    "Entrants   Payouts (%)", "2-4        100.00", "",
    "Level     Stakes ", "1         10/20/0 ", "2         15/30/0 ", "7         100/200/25 "
  ];
  const cases = [
    [info, 1, { name: "Level 1", stakes: "10/20" }],
    [info, 7, { name: "Level 7", stakes: "100/200/25" }],        // the ante only when there is one
    [info, 3, null],                                             // no such level
    [info.slice(0, 5), 1, null],                                 // the structure is not there
    [["Stufe     Einsatz                  Spiel", "1         200/400/0                Limit Hold'em"], 1,
      { name: "Stufe 1", stakes: "200/400" }],                   // a mixed game's column, another language's word
    [["Level     Stakes ", "1         x "], 1, null],             // damaged stakes
    [null, 1, null]
  ];
  for (const [lines, level, want] of cases) assert.deepEqual(core.tourneyLevel(lines, level), want, JSON.stringify([lines, level]));
});

test("a page's record of its session reads back only whole and sound; the tables and lists in it are bounded", () => {
  const good = { id: "0000001A", reconKey: "0123456789ABCDEF0123", player: "ann", seed: "0A1B2C3D-" + "F".repeat(64), pnum: 41,
    session: { Command: "Session", Site: "Room" }, texts: { TableButtonFold: "Fold", Junk: 5, FontFamily: "serif" },
    account: { Player: "ann", Avatar: 5 }, settings: { FontSize: "\"Large\"" }, notes: { Command: "PlayerNotes" },
    sitting: ["RMain Street", 7], waiting: [], shown: "RMain Street", buyIns: { "Main Street": 100, Odd: "100", Neg: -1 },
    tables: [{ name: "Main Street", type: "R", password: "", byServer: false }, { name: "Cup - Table 2", type: "T", byServer: true },
      { name: "x", type: "Q" }, { name: "", type: "R" }, "junk"] };
  const read = core.readResume(JSON.stringify(good));
  assert.equal(read.id, "0000001A");
  assert.equal(read.pnum, 41);
  assert.deepEqual(read.sitting, ["RMain Street"]);
  assert.deepEqual(read.tables, [{ name: "Main Street", type: "R", password: "", byServer: false },
    { name: "Cup - Table 2", type: "T", password: "", byServer: true }]);
  assert.equal(read.shown, "RMain Street");
  assert.deepEqual(read.buyIns, { "Main Street": 100 });
  assert.deepEqual([read.session.Site, read.texts], ["Room", { TableButtonFold: "Fold", FontFamily: "serif" }]);
  const broken = [
    "", "null", "[]", "{", JSON.stringify(Object.assign({}, good, { id: "1A" })),
    JSON.stringify(Object.assign({}, good, { reconKey: "x".repeat(20) })), JSON.stringify(Object.assign({}, good, { player: "" })),
    JSON.stringify(Object.assign({}, good, { seed: "" })), JSON.stringify(Object.assign({}, good, { pnum: 0 })),
    JSON.stringify(Object.assign({}, good, { pnum: "41" })), JSON.stringify(Object.assign({}, good, { pnum: 1.5 }))
  ];
  for (const text of broken) assert.equal(core.readResume(text), null, text);
  const lean = core.readResume(JSON.stringify({ id: good.id, reconKey: good.reconKey, player: "ann", seed: "K3Y", pnum: 2,
    account: [1], tables: new Array(80).fill({ name: "T", type: "R" }) }));
  assert.deepEqual([lean.account, lean.settings, lean.session, lean.texts, lean.sitting, lean.tables.length, lean.buyIns],
    [{}, {}, {}, {}, [], 50, {}]);
});
