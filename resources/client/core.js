/* Cardhall player client: the logic without a page (hashes, packets, lists, masking, text).
   The build joins this file and poker.js into one script; node's tests load it on its own. */

var CardhallCore = (function () {
  "use strict";

  // ------------------------------------------------------------------ SHA-256
  // Our own routine: the browser's crypto.subtle exists only on secure pages and is asynchronous,
  // while a card room on a plain http address must still log in and unmask cards at once.
  var K = [
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
  ];

  function utf8Bytes(text) {
    var out = [];
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
        var d = text.charCodeAt(i + 1);
        if (d >= 0xdc00 && d <= 0xdfff) {
          c = 0x10000 + ((c - 0xd800) << 10) + (d - 0xdc00);
          i++;
        }
      }
      if (c >= 0xd800 && c <= 0xdfff) c = 0xfffd; // a lone surrogate is no character
      if (c < 0x80) out.push(c);
      else if (c < 0x800) out.push(0xc0 | (c >> 6), 0x80 | (c & 63));
      else if (c < 0x10000) out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
      else out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    }
    return out;
  }

  function rotr(x, n) {
    return (x >>> n) | (x << (32 - n));
  }

  // Upper-case hexadecimal SHA-256 of a text's UTF-8 bytes, the form the server writes.
  function sha256(text) {
    var bytes = utf8Bytes(String(text));
    var bitLength = bytes.length * 8;
    bytes.push(0x80);
    while (bytes.length % 64 !== 56) bytes.push(0);
    var high = Math.floor(bitLength / 0x100000000);
    bytes.push((high >>> 24) & 255, (high >>> 16) & 255, (high >>> 8) & 255, high & 255);
    bytes.push((bitLength >>> 24) & 255, (bitLength >>> 16) & 255, (bitLength >>> 8) & 255, bitLength & 255);
    var h = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
    var w = new Array(64);
    for (var off = 0; off < bytes.length; off += 64) {
      for (var t = 0; t < 16; t++) {
        var p = off + t * 4;
        w[t] = ((bytes[p] << 24) | (bytes[p + 1] << 16) | (bytes[p + 2] << 8) | bytes[p + 3]) | 0;
      }
      for (t = 16; t < 64; t++) {
        var s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >>> 3);
        var s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >>> 10);
        w[t] = (w[t - 16] + s0 + w[t - 7] + s1) | 0;
      }
      var a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
      for (t = 0; t < 64; t++) {
        var t1 = (k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t]) | 0;
        var t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) | 0;
        k = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
      }
      h[0] = (h[0] + a) | 0; h[1] = (h[1] + b) | 0; h[2] = (h[2] + c) | 0; h[3] = (h[3] + d) | 0;
      h[4] = (h[4] + e) | 0; h[5] = (h[5] + f) | 0; h[6] = (h[6] + g) | 0; h[7] = (h[7] + k) | 0;
    }
    var hex = "";
    for (var i = 0; i < 8; i++) hex += ("0000000" + (h[i] >>> 0).toString(16)).slice(-8);
    return hex.toUpperCase();
  }

  // ------------------------------------------------------------------ passwords
  // n random bytes as 2n upper-case hexadecimal digits; `random` returns a byte (tests pass their own).
  function randomHex(n, random) {
    var out = "";
    for (var i = 0; i < n; i++) out += ("0" + (random() & 255).toString(16)).slice(-2);
    return out.toUpperCase();
  }

  // The first round the server checks at a password login: SHA-256 of password + stored salt.
  function loginHash(password, salt) {
    return sha256(String(password) + String(salt));
  }

  // A complete stored form: 8 hex digits of salt, "-", SHA-256 of SHA-256 of password + salt.
  function storedHash(password, salt) {
    return salt + "-" + sha256(loginHash(password, salt));
  }

  // The proof a logged-in client gives when it takes its session over on a new connection.
  function reconnectProof(seed, sessionId) {
    return sha256(String(seed) + String(sessionId));
  }

  // ------------------------------------------------------------------ hole cards and hand values
  function hexValue(text, digits) {
    text = String(text === undefined || text === null ? "" : text);
    if (text.length !== digits || !/^[0-9A-Fa-f]+$/.test(text)) return -1;
    return parseInt(text, 16);
  }

  // "ECards": Card1..Card6 are card codes xor-ed with the bytes of SHA-256(Seed + Salt); a result
  // outside 0 to 53 (or a value that is not two hex digits) is no card.
  function unmaskCards(seed, salt, masked) {
    var key = sha256(String(seed) + String(salt));
    var cards = [];
    for (var i = 0; i < masked.length; i++) {
      var value = hexValue(masked[i], 2);
      var card = value < 0 ? 0 : value ^ parseInt(key.substr(i * 2, 2), 16);
      cards.push(card >= 0 && card <= 53 ? card : 0);
    }
    return cards;
  }

  // "HandHelper": a hand value xor-ed with the first 32 bits of SHA-256(Seed + Salt).
  function unmaskRank(seed, salt, masked) {
    var value = hexValue(masked, 8);
    if (value < 0) return 0;
    var key = parseInt(sha256(String(seed) + String(salt)).substr(0, 8), 16);
    return (value ^ key) >>> 0;
  }

  // ------------------------------------------------------------------ packets
  // A server packet: a JSON object whose "Command" names it. Anything else is no packet.
  function parsePacket(data) {
    var packet;
    try {
      packet = JSON.parse(data);
    } catch (e) {
      return null;
    }
    if (!packet || typeof packet !== "object" || Array.isArray(packet)) return null;
    if (typeof packet.Command !== "string" || packet.Command === "") return null;
    return packet;
  }

  // A client packet: "Response", the session "ID" and the packet number first, then the fields.
  function clientPacket(response, fields, id, pnum) {
    var packet = { Response: response, ID: id, PNum: pnum };
    if (fields) {
      Object.keys(fields).forEach(function (name) {
        if (name !== "Response" && name !== "ID" && name !== "PNum") packet[name] = fields[name];
      });
    }
    return JSON.stringify(packet);
  }

  // Numbers the client's packets: "Session" carries 1, every later packet (a reconnect's too) the next.
  function PacketCounter() {
    this.last = 0;
  }
  PacketCounter.prototype.next = function () {
    this.last += 1;
    return this.last;
  };
  PacketCounter.prototype.reset = function () {
    this.last = 0;
  };

  function str(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  // ------------------------------------------------------------------ texts
  var ENTITIES = { amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'" };

  function decodeEntities(text) {
    return str(text).replace(/&(#x[0-9a-fA-F]{1,6}|#[0-9]{1,7}|[a-zA-Z]+);/g, function (all, name) {
      if (name.charAt(0) === "#") {
        var code = name.charAt(1) === "x" || name.charAt(1) === "X" ? parseInt(name.substr(2), 16) : parseInt(name.substr(1), 10);
        if (code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff)) return String.fromCodePoint(code);
        return all;
      }
      var known = ENTITIES[name.toLowerCase()];
      return known === undefined ? all : known;
    });
  }

  // For the few places that build markup from a text: every character that could open a tag or
  // leave an attribute is escaped.
  function escapeHtml(text) {
    return str(text).replace(/[&<>"'`]/g, function (c) {
      return { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;", "'": "&#39;", "`": "&#96;" }[c];
    });
  }

  // Server messages carry a little markup (line breaks, bold headings) around escaped names, and
  // some carry a name exactly as typed. They are split into runs of plain text and the three
  // harmless tags; everything else, tags included, stays text.
  function markupRuns(text) {
    var runs = [];
    var bold = false;
    var re = /<(\/?)(b|br)\s*\/?>/gi;
    var from = 0;
    var source = str(text);
    var m;
    while ((m = re.exec(source)) !== null) {
      if (m.index > from) runs.push({ text: decodeEntities(source.substring(from, m.index)), bold: bold });
      var tag = m[2].toLowerCase();
      if (tag === "br") runs.push({ br: true });
      else bold = m[1] !== "/";
      from = re.lastIndex;
    }
    if (from < source.length) runs.push({ text: decodeEntities(source.substring(from)), bold: bold });
    return runs;
  }

  // A language text with "%1%", "%2%" ... each replaced once, as the server does.
  function fillText(text, args) {
    var out = str(text);
    for (var i = 0; i < (args ? args.length : 0); i++) out = out.replace("%" + (i + 1) + "%", function () {
      return str(args[i]);
    });
    return out;
  }

  // "#RRGGBB" (or "#RGB") only: a colour from a packet never reaches a style otherwise.
  function safeColor(value) {
    var text = str(value).trim();
    return /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(text) ? text : "";
  }

  // Whether a safe colour is light enough to read on the table's dark panels.
  function lightColor(value) {
    var text = safeColor(value);
    if (!text) return false;
    if (text.length === 4) text = "#" + text.charAt(1) + text.charAt(1) + text.charAt(2) + text.charAt(2) + text.charAt(3) + text.charAt(3);
    var r = parseInt(text.substr(1, 2), 16), g = parseInt(text.substr(3, 2), 16), b = parseInt(text.substr(5, 2), 16);
    return 0.299 * r + 0.587 * g + 0.114 * b >= 110;
  }

  // ------------------------------------------------------------------ money
  // Money travels as a JSON number; the client shows two decimals only when there is a fraction
  // and groups thousands, then puts the digits into the currency's mask ("%1%").
  function moneyDigits(value, decimalUSA) {
    var n = Number(value);
    if (!isFinite(n)) n = 0;
    var negative = n < 0;
    var cents = Math.round(Math.abs(n) * 100);
    var whole = Math.floor(cents / 100);
    var fraction = cents % 100;
    var point = decimalUSA === false ? "," : ".";
    var group = decimalUSA === false ? "." : ",";
    var digits = String(whole).replace(/\B(?=(\d{3})+(?!\d))/g, group);
    if (fraction) digits += point + ("0" + fraction).slice(-2);
    return (negative ? "-" : "") + digits;
  }

  function moneyText(value, mask, decimalUSA) {
    var digits = moneyDigits(value, decimalUSA);
    var m = str(mask);
    return m.indexOf("%1%") >= 0 ? m.replace("%1%", function () { return digits; }) : digits;
  }

  // ------------------------------------------------------------------ permissions
  function permissionSet(text) {
    var set = {};
    str(text).split(",").forEach(function (token) {
      token = token.trim();
      if (token) set[token] = true;
    });
    return set;
  }

  // VisPerm: empty shows a game to all, a name to those who hold it, "-" + name to those who do not.
  function isVisible(visPerm, perms) {
    var token = str(visPerm).trim();
    if (!token) return true;
    if (token.charAt(0) === "-") return !perms[token.substr(1).trim()];
    return !!perms[token];
  }

  // ------------------------------------------------------------------ lobby grids
  var RING_COLUMNS = ["ID", "Game", "GameIndex", "Primary", "Seats", "StartCode", "StakesLo", "StakesHi", "Ante",
    "BuyinMin", "BuyinMax", "Players", "Waiting", "Password", "VisPerm"];
  var TOURNAMENT_COLUMNS = ["ID", "SnG", "Shootout", "Game", "GameIndex", "Primary", "Buyin", "EntryFee", "Ticket",
    "Rebuy", "Reentry", "TS", "PreReg", "Reg", "Max", "Starts", "StartsSort", "StartMin", "StartTime", "StartCode",
    "Running", "Tables", "Password", "VisPerm"];

  function LobbyGrid(columns) {
    this.columns = columns;
    this.rows = {}; // by ID
    this.order = []; // IDs in arrival order
  }

  // "RingGameLobby" / "TournamentLobby": Clear "Yes" replaces the grid; otherwise each row replaces
  // the row of its ID (or removes it when the player may not see it) and new IDs are added.
  LobbyGrid.prototype.apply = function (packet, perms) {
    if (str(packet.Clear) === "Yes") {
      this.rows = {};
      this.order = [];
    }
    var count = parseInt(packet.Count, 10);
    if (!(count > 0)) count = 0;
    var self = this;
    for (var i = 0; i < count && i < 100000; i++) {
      var row = {};
      this.columns.forEach(function (name) {
        var list = packet[name];
        var value = Array.isArray(list) ? list[i] : undefined;
        row[name] = value === undefined || value === null || typeof value === "object" ? "" : value;
      });
      var id = str(row.ID);
      if (!id) continue;
      var known = Object.prototype.hasOwnProperty.call(self.rows, id);
      if (!isVisible(row.VisPerm, perms || {})) {
        if (known) {
          delete self.rows[id];
          self.order.splice(self.order.indexOf(id), 1);
        }
        continue;
      }
      if (!known) self.order.push(id);
      self.rows[id] = row;
    }
  };

  LobbyGrid.prototype.list = function (filter) {
    var self = this;
    return this.order.map(function (id) { return self.rows[id]; }).filter(function (row) {
      return !filter || filter(row);
    });
  };

  // Sorts rows by a key function; numbers compare as numbers, texts without regard to case, and
  // equal keys keep the ID order so that a refreshed grid does not shuffle.
  function sortRows(rows, key, descending) {
    var copy = rows.slice();
    copy.sort(function (a, b) {
      var x = key(a), y = key(b), r;
      if (typeof x === "number" && typeof y === "number") r = x - y;
      else r = str(x).toLowerCase().localeCompare(str(y).toLowerCase());
      if (r === 0) r = str(a.ID).toLowerCase().localeCompare(str(b.ID).toLowerCase());
      return descending ? -r : r;
    });
    return copy;
  }

  // ------------------------------------------------------------------ logged-in players
  function LoginsList() {
    this.rows = [];
  }

  // "Logins": Clear empties the list, each name of Remove goes, each Player element comes. Returns
  // true when the count then differs from Total (the client asks for the whole list).
  LoginsList.prototype.apply = function (packet) {
    var self = this;
    if (str(packet.Clear) === "Yes") this.rows = [];
    (Array.isArray(packet.Remove) ? packet.Remove : []).forEach(function (name) {
      for (var i = 0; i < self.rows.length; i++) {
        if (self.rows[i].Player === str(name)) {
          self.rows.splice(i, 1);
          break;
        }
      }
    });
    var players = Array.isArray(packet.Player) ? packet.Player : [];
    function at(list, i) {
      return Array.isArray(list) ? str(list[i]) : "";
    }
    for (var i = 0; i < players.length; i++) {
      this.rows.push({ Player: str(players[i]), RealName: at(packet.RealName, i), Location: at(packet.Location, i),
        Login: at(packet.Login, i) });
    }
    var total = parseInt(packet.Total, 10);
    return !isNaN(total) && total !== this.rows.length;
  };

  // "YYYY-MM-DD HH:MM:SS" in UTC as a local Date (null when it does not read as one).
  function utcDate(text) {
    var m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})(?::(\d{2}))?$/.exec(str(text));
    if (!m) return null;
    return new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0)));
  }

  // ------------------------------------------------------------------ notes
  // "PlayerNotes": parallel arrays; the "*labels*" row holds the 11 label names as a JSON array.
  function parseNotes(packet) {
    var notes = {};
    var labels = null;
    var subjects = Array.isArray(packet.Subject) ? packet.Subject : [];
    for (var i = 0; i < subjects.length; i++) {
      var subject = str(subjects[i]);
      var note = Array.isArray(packet.Note) ? str(packet.Note[i]) : "";
      if (subject === "*labels*") {
        try {
          var parsed = JSON.parse(note);
          if (Array.isArray(parsed)) labels = parsed.slice(0, 11).map(function (x) { return str(x).substr(0, 20); });
        } catch (e) {
          labels = null;
        }
        continue;
      }
      var color = parseInt(Array.isArray(packet.Color) ? packet.Color[i] : 0, 10);
      notes[subject.toLowerCase()] = {
        Subject: subject,
        Color: color >= 0 && color <= 10 ? color : 0,
        Chat: Array.isArray(packet.Chat) && str(packet.Chat[i]) === "No" ? "No" : "Yes",
        Note: note
      };
    }
    return { notes: notes, labels: labels };
  }


  // ------------------------------------------------------------------ tables
  var MAX_SEATS = 10;

  function num(value) {
    var n = Number(value);
    return typeof value === "boolean" || value === "" || value === null || !isFinite(n) ? 0 : n;
  }

  // The "Table" packet's state lines as seats and pots. Every array is per seat from seat 1; an
  // empty seat has an empty name. Values of the wrong kind read as empty, so a damaged packet
  // draws an empty table and never throws.
  function parseTable(packet) {
    var count = parseInt(packet.Seats, 10);
    if (!(count >= 2)) count = 2;
    if (count > MAX_SEATS) count = MAX_SEATS;
    function at(name, i) {
      var list = packet[name];
      var v = Array.isArray(list) ? list[i] : undefined;
      return v === undefined || v === null || typeof v === "object" ? "" : v;
    }
    var seats = [];
    for (var i = 0; i < count; i++) {
      var name = str(at("Player", i));
      var cards = [];
      for (var c = 1; c <= 7; c++) cards.push(cardCode(at("Card" + c, i)));
      seats.push({
        Seat: i + 1, Player: name, Empty: name === "", Chips: num(at("Chips", i)), Bet: num(at("Bet", i)),
        Avatar: parseInt(at("Avatar", i), 10) || 0, Action: parseInt(at("Action", i), 10) || 0,
        Away: str(at("Away", i)), Title: str(at("Title", i)), Level: str(at("Level", i)),
        RealName: str(at("RealName", i)), Location: str(at("Location", i)), Time: parseInt(at("Time", i), 10) || 0,
        Twice: str(at("Twice", i)) === "Yes", Chop: str(at("Chop", i)) === "Yes", Bounty: num(at("Bounty", i)), Cards: cards
      });
    }
    function numbers(name, n) {
      var out = [];
      for (var k = 0; k < n; k++) out.push(Array.isArray(packet[name]) ? num(packet[name][k]) : 0);
      return out;
    }
    var dealer = parseInt(packet.Dealer, 10);
    var turn = parseInt(packet.Turn, 10);
    var special = parseInt(packet.Special, 10);
    return {
      Count: count, Seats: seats, Password: str(packet.Password) === "Yes", Game: str(packet.Game),
      RunItTwice: str(packet.RunItTwice) === "Yes", StraddleLive: str(packet.Straddle) === "Yes",
      Special: special >= 1 && special <= count ? special : 0,
      Dealer: dealer >= 1 && dealer <= count ? dealer : 0, Turn: turn >= 1 && turn <= count ? turn : 0,
      Pots: numbers("Pot", 9), Total: num(packet.Total),
      Board: numbers("Board", 5).map(cardCode), Board2: numbers("Board2", 5).map(cardCode)
    };
  }

  // A card code: 1 to 52 a card, 53 a hidden one, anything else no card (0).
  function cardCode(value) {
    var n = Number(value);
    return value !== "" && value !== null && n >= 1 && n <= 53 && Math.floor(n) === n ? n : 0;
  }

  // Where a card code is in a deck image of 13 x 5 cells: code = (rank - 2) * 4 + suit, suits
  // c d h s = 1 to 4; a hidden card is the back (row 4, column 0). Null for no card.
  function cardCell(code) {
    code = cardCode(code);
    if (!code) return null;
    if (code === 53) return { col: 0, row: 4 };
    return { col: Math.floor((code - 1) / 4), row: (code - 1) % 4 };
  }

  function cardName(code) {
    var cell = cardCell(code);
    if (!cell || cell.row === 4) return "";
    return "23456789TJQKA".charAt(cell.col) + "cdhs".charAt(cell.row);
  }

  // Seat places round an oval, as percentages of the table box: seat 1 just right of the top
  // centre, then clockwise, at equal distances along the oval (equal angles would crowd the ends
  // of a wide table). rx and ry are the oval's half axes in percent of the box's width and height,
  // aspect the box's width over its height. With `bottom` (a seat number) the places turn so that
  // this seat sits at the bottom centre, the player's own place, the others clockwise from it.
  function seatPositions(count, rx, ry, aspect, bottom) {
    rx = rx > 0 ? rx : 47;
    ry = ry > 0 ? ry : 45;
    aspect = aspect > 0 ? aspect : 16 / 9;
    var steps = 720, lengths = [0], total = 0;
    function at(i) { return -Math.PI / 2 + 2 * Math.PI * i / steps; }
    for (var i = 1; i <= steps; i++) {
      var dx = rx * aspect * (Math.cos(at(i)) - Math.cos(at(i - 1)));
      var dy = ry * (Math.sin(at(i)) - Math.sin(at(i - 1)));
      total += Math.sqrt(dx * dx + dy * dy);
      lengths.push(total);
    }
    var turned = bottom >= 1 && bottom <= count;
    // A watcher's upright table (a phone held upright) would put two of 2, 6 or 10 seats at the
    // middle of its long sides, beside the board, where they have no room: a seat at the top and
    // one at the bottom instead.
    var first = !turned && aspect < 1 && count % 4 === 2 ? 0 : 0.5;
    var out = [], j;
    for (var k = 0; k < count; k++) {
      var share = turned ? 0.5 + (k - (bottom - 1)) / count : (k + first) / count;
      share -= Math.floor(share);
      var target = total * share;
      j = 0;
      while (j < steps && lengths[j + 1] < target) j++;
      var part = (target - lengths[j]) / (lengths[j + 1] - lengths[j] || 1);
      var angle = at(j + part);
      out.push({ x: Math.round((50 + rx * Math.cos(angle)) * 10) / 10, y: Math.round((50 + ry * Math.sin(angle)) * 10) / 10 });
    }
    return out;
  }

  // The chip cells (of the 20-chip strip) that make up an amount, largest first, at most `limit`.
  var CHIP_VALUES = [0.01, 0.05, 0.25, 1, 5, 25, 100, 500, 1e3, 5e3, 25e3, 1e5, 5e5, 1e6, 5e6, 25e6, 1e8, 5e8, 1e9, 5e9];
  function chipStack(amount, limit) {
    var cents = Math.round(num(amount) * 100);
    var out = [];
    for (var k = CHIP_VALUES.length - 1; k >= 0 && cents > 0 && out.length < (limit || 12); k--) {
      var value = Math.round(CHIP_VALUES[k] * 100);
      while (cents >= value && out.length < (limit || 12)) {
        out.push(k);
        cents -= value;
      }
    }
    return out;
  }

  // The buy-in dialog's range from an "Invite": the table's range, cut to the balance.
  function buyInRange(invite) {
    var min = num(invite.MinBuyIn), max = num(invite.MaxBuyIn), def = num(invite.DefBuyIn);
    var balance = num(invite.Balance);
    if (max < min) max = min;
    var top = Math.min(max, balance);
    var timer = parseInt(invite.Timer, 10);
    return {
      Min: min, Max: top, TableMax: max, Balance: balance, Enough: balance >= min && top > 0,
      Default: Math.max(min, Math.min(def || min, top)), Timer: timer > 0 && timer < 3600 ? timer : 0,
      Rathole: str(invite.Rathole) === "Yes", Primary: str(invite.Primary) !== "No"
    };
  }

  // What the Add Chips dialog proposes to add: the table's default buy-in (its minimum when the page
  // does not know the default), held within what may be added now (least to most: the table's
  // limits less the stack, and the balance); 0 when nothing may be added.
  function addChipsDefault(def, tableMin, least, most, chip) {
    if (!(num(most) > 0)) return 0;
    var amount = num(def) > 0 ? num(def) : num(tableMin);
    return snapToChip(Math.min(Math.max(amount, num(least)), num(most)), chip);
  }

  // A typed amount checked against a range: { ok, amount } or { ok: false, error } where error
  // names the broken bound ("number", "min", "max").
  function checkAmount(text, min, max) {
    var t = str(text).trim().replace(/,/g, "");
    if (!/^\d{1,12}(\.\d{1,2})?$/.test(t)) return { ok: false, error: "number" };
    var amount = Number(t);
    if (amount < min) return { ok: false, error: "min" };
    if (amount > max) return { ok: false, error: "max" };
    return { ok: true, amount: amount };
  }

  // ------------------------------------------------------------------ the hand
  // Money in whole 1/10000 units, the server's own unit, so that steps and bounds never drift.
  function units(value) {
    return Math.round(num(value) * 10000);
  }

  // An amount as the server reads it: a plain number with a dot, no grouping ("1000", "12.5").
  function amountText(value) {
    var u = Math.max(0, units(value));
    var whole = Math.floor(u / 10000), fraction = u % 10000;
    if (!fraction) return String(whole);
    return whole + "." + ("000" + fraction).slice(-4).replace(/0+$/, "");
  }

  // An amount on the table's chips: the nearest whole number of the smallest chip (1/10000 units
  // when the chip is unknown).
  function snapToChip(value, chip) {
    var c = units(chip) > 0 ? units(chip) : 1;
    return Math.round(units(value) / c) * c / 10000;
  }

  // The bet controls of a "Buttons" packet: the raise-to range (totals, not increments), the table's
  // smallest chip (`step`, what typed amounts are rounded to), the slider's step (`unit`: a big blind
  // in pot- and no-limit games, so that the slider and its arrow keys move by big blinds) and the
  // amounts of the quick buttons. Fixed when the range is one amount (limit games).
  function betBounds(b) {
    var min = units(b.MinRaise), max = units(b.MaxRaise), chip = units(b.Multiple), bb = units(b.BB);
    if (min < 0) min = 0;
    if (max < min) max = min;
    if (!(chip > 0)) chip = 1;
    var unit = bb > chip ? Math.round(bb / chip) * chip : chip;
    var bounds = {
      min: min / 10000, max: max / 10000, step: chip / 10000, unit: unit / 10000, fixed: min === max,
      call: Math.max(0, num(b.Call)), bet: Math.max(0, num(b.Bet)), pot: Math.max(0, num(b.Pot)), bb: Math.max(0, num(b.BB)),
      preflop: str(b.Preflop) === "Yes"
    };
    return bounds;
  }

  // The amount a player chose earlier in the turn, when a "Buttons" packet comes again (the time bank
  // at the warning): kept while the new range still holds it on the table's chips, else null (the
  // caller starts again from the minimum).
  function keptAmount(chosen, bounds) {
    if (chosen === null || chosen === undefined || !isFinite(Number(chosen))) return null;
    return clampAmount(chosen, bounds) === Number(chosen) ? Number(chosen) : null;
  }

  // A wanted raise-to amount moved into the range and onto the table's chips (the top of the range
  // is always reachable: it is the player's whole stack or the cap).
  function clampAmount(value, bounds) {
    var min = units(bounds.min), max = units(bounds.max), chip = units(bounds.step) || 1;
    var v = Number(value);
    if (!isFinite(v)) return bounds.min;
    v = Math.round(v * 10000);
    if (v <= min) return min / 10000;
    if (v >= max) return max / 10000;
    v = Math.round(v / chip) * chip;
    return Math.min(max, Math.max(min, v)) / 10000;
  }

  // The slider of the bet controls: its first place is the minimum, the next ones the whole
  // multiples of its unit above it, the last the maximum (even when that is no multiple).
  function sliderBase(bounds) {
    return Math.floor(units(bounds.min) / (units(bounds.unit || bounds.step) || 1));
  }
  function sliderSteps(bounds) {
    var min = units(bounds.min), max = units(bounds.max), unit = units(bounds.unit || bounds.step) || 1;
    if (max <= min) return 0;
    return Math.max(0, Math.ceil(max / unit) - 1 - Math.floor(min / unit)) + 1;
  }
  function sliderAmount(bounds, position) {
    var k = Math.max(0, Math.round(Number(position) || 0));
    if (k === 0) return bounds.min;
    if (k >= sliderSteps(bounds)) return bounds.max;
    return (sliderBase(bounds) + k) * (units(bounds.unit || bounds.step) || 1) / 10000;
  }
  function sliderPosition(bounds, amount) {
    var v = clampAmount(amount, bounds), steps = sliderSteps(bounds);
    if (v <= bounds.min) return 0;
    if (v >= bounds.max) return steps;
    var k = Math.round(units(v) / (units(bounds.unit || bounds.step) || 1)) - sliderBase(bounds);
    return Math.min(Math.max(k, 1), Math.max(0, steps - 1));
  }

  // A typed raise amount: digits with at most four decimals ("1,000" is read as 1000), moved into
  // the range and rounded to the smallest chip.
  function readAmount(text, bounds) {
    var t = str(text).trim().replace(/,/g, "");
    if (!/^\d{1,13}(\.\d{0,4})?$/.test(t)) return null;
    return clampAmount(Number(t), bounds);
  }

  // The keys of the hand's buttons: F folds (or mucks), C checks or calls (or brings in), R bets or
  // raises, 1 to 5 pick the quick amounts. The button's name, { quick: index }, or null.
  function hotkey(key, buttons) {
    var k = str(key).toLowerCase();
    var names = buttons ? [buttons.Button1, buttons.Button2, buttons.Button3, buttons.Button4].map(str) : ["", "", "", ""];
    if (k === "f" && (names[0] === "Fold" || names[0] === "Muck")) return names[0];
    if (k === "c" || k === "k") {
      if (names[1] === "Call" || names[1] === "Check") return names[1];
      if (names[0] === "Bring") return "Bring";
    }
    if ((k === "r" || k === "b") && (names[2] === "Bet" || names[2] === "Raise")) return names[2];
    if (/^[1-5]$/.test(k) && (names[2] === "Bet" || names[2] === "Raise")) return { quick: Number(k) - 1 };
    return null;
  }

  // The quick amounts of pot- and no-limit betting: the minimum, big-blind multiples before the
  // flop, half the pot and the pot (a pot-sized raise: call, then raise by the pot after the call)
  // and everything; each moved into the range, repeats dropped.
  function quickAmounts(bounds) {
    if (bounds.fixed) return [];
    var out = [];
    function add(key, value, arg) {
      var v = clampAmount(value, bounds);
      for (var i = 0; i < out.length; i++) if (out[i].amount === v) return;
      out.push({ key: key, arg: arg, amount: v });
    }
    add("TableButtonMin", bounds.min);
    var afterCall = bounds.pot + bounds.call;
    var base = bounds.bet + bounds.call;
    if (bounds.preflop && bounds.bb > 0) {
      add("TableButtonBBx", 3 * bounds.bb, 3);
      add("TableButtonBBx", 4 * bounds.bb, 4);
    } else if (afterCall > 0) {
      add("HalfPot", base + afterCall / 2);
    }
    if (afterCall > 0) add("TableButtonPot", base + afterCall);
    add("TableButtonMax", bounds.max);
    return out;
  }

  // Rank words and letters of a hand value (rank 1 and 14 are both the ace).
  var RANK_WORDS = ["", "Ace", "Deuce", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Jack", "Queen",
    "King", "Ace"];
  var RANK_PLURALS = ["", "Aces", "Deuces", "Threes", "Fours", "Fives", "Sixes", "Sevens", "Eights", "Nines", "Tens", "Jacks",
    "Queens", "Kings", "Aces"];

  // A high hand value in words, in the player's language: `text` (key, args) gives a language text.
  // Values built from fewer than five cards (the hand helper before the board is out) use the
  // short forms, or drop the empty kicker list.
  function handDescription(value, sixPlus, text) {
    value = Number(value) >>> 0;
    if (value < 0x100000 || value > 0xffffff) return "?";
    if (value === 0x9edcba) return text("HandRoyalFlush", []);
    var cat = value >> 20;
    var r = [(value >> 16) & 15, (value >> 12) & 15, (value >> 8) & 15, (value >> 4) & 15, value & 15];
    function name(rank) { return rank >= 1 && rank <= 14 ? text("Cards" + RANK_WORDS[rank], []) : "?"; }
    function plural(rank) { return rank >= 1 && rank <= 14 ? text("Cards" + RANK_PLURALS[rank], []) : "?"; }
    function letters(list) {
      return list.map(function (rank) { return rank >= 1 && rank <= 14 ? "A23456789TJQKA".charAt(rank === 14 ? 0 : rank - 1) : ""; }).join("");
    }
    function low(rank) { return rank === 1 || (sixPlus && rank === 5) ? 14 : rank; }
    function withKickers(key, args, kickers) {
      var out = text(key, args.concat([kickers]));
      return kickers ? out : out.replace(/\s*\+\s*$/, "");
    }
    var flush = sixPlus ? 7 : 6, full = sixPlus ? 6 : 7;
    if (cat === 9) return text("HandStraightFlushLong", [name(low(r[4])), name(r[0])]);
    if (cat === 8) return withKickers("HandFourOfAKindLong", [plural(r[0])], letters([r[4]]));
    if (cat === full) return text("HandFullHouseLong", [plural(r[0]), plural(r[3])]);
    if (cat === flush) return withKickers("HandFlushLong", [name(r[0])], letters(r.slice(1)));
    if (cat === 5) return text("HandStraightLong", [name(low(r[4])), name(r[0])]);
    if (cat === 4) return withKickers("HandThreeOfAKindLong", [plural(r[0])], letters(r.slice(3)));
    if (cat === 3) return withKickers("HandTwoPairLong", [plural(r[0]), plural(r[2])], letters([r[4]]));
    if (cat === 2) {
      var k2 = letters(r.slice(2));
      return k2 ? text("HandPairLong", [plural(r[0]), k2]) : text("HandPairShort", [plural(r[0])]);
    }
    var k1 = letters(r.slice(1));
    return k1 ? text("HandHighCardLong", [name(r[0]), k1]) : text("HandHighCardShort", [name(r[0])]);
  }

  // A low value's letters, highest first ("8642A"); "None" for no qualifying low.
  function lowDescription(value, text) {
    value = Number(value) >>> 0;
    if (value === 0xffffff) return text("GameNone", []);
    var out = "";
    for (var shift = 16; shift >= 0; shift -= 4) {
      var rank = (value >> shift) & 15;
      if (rank >= 1 && rank <= 13) out += "A23456789TJQK".charAt(rank - 1);
    }
    return out;
  }

  // The hand helper's line: the high hand, the low one beside it when a low value came (Razz
  // shows only the low).
  function handHelperText(high, low, sixPlus, game, text) {
    if (str(game) === "razz") return low ? text("HandHelper", [lowDescription(low, text)]) : "";
    if (!high) return "";
    if (low) return text("HandHelperHiLo", [handDescription(high, sixPlus, text), lowDescription(low, text)]);
    return text("HandHelper", [handDescription(high, sixPlus, text)]);
  }

  // Hole cards dealt to each seat by game (stud and razz: the two down cards; the up cards come
  // with each street).
  var HOLE_CARDS = { holdem: 2, omaha: 4, omaha5: 5, omaha6: 6, stud: 2, razz: 2 };
  function holeCount(game) {
    return HOLE_CARDS[str(game)] || 2;
  }

  // The player's own seat as drawn: the table shows his held cards face down (53); the un-masked
  // "ECards" put the faces on the places he still holds. In stud and razz the packet carries the
  // down cards 1, 2 and, on seventh street, 7.
  function ownCards(seatCards, ecards, game) {
    var out = seatCards.slice();
    if (!ecards) return out;
    var stud = str(game) === "stud" || str(game) === "razz";
    var places = stud ? [0, 1, 6] : [0, 1, 2, 3, 4, 5];
    places.forEach(function (place, i) {
      var code = cardCode(ecards[i]);
      if (code && code !== 53 && out[place]) out[place] = code;
    });
    return out;
  }

  function seatAt(state, value) {
    var n = parseInt(value, 10);
    return n >= 1 && n <= state.Count ? state.Seats[n - 1] : null;
  }

  // The seat lines of "BetCollection" and "PotAward" ("Seat3": 12.5) as { seat: amount }.
  function seatAmounts(state, p) {
    var out = {};
    for (var i = 1; i <= state.Count; i++) {
      var v = p["Seat" + i];
      if (v !== undefined && v !== null && typeof v !== "object" && num(v) > 0) out[i] = num(v);
    }
    return out;
  }

  function clearHand(state) {
    state.Seats.forEach(function (seat) {
      seat.Cards = [0, 0, 0, 0, 0, 0, 0];
      seat.Won = 0;
      seat.Mask = "";
    });
    state.Board = [0, 0, 0, 0, 0];
    state.Board2 = [0, 0, 0, 0, 0];
    state.BoardMask = "";
    state.Pots = [0, 0, 0, 0, 0, 0, 0, 0, 0];
  }

  // One packet of the hand applied to a table state from parseTable: bets in front of the seats,
  // their collection into the pots, the pots paid to the winners, cards and boards. Chips come only
  // from "ActionChips" (the seat's chips after each move) and the whole "Table" packets. Returns
  // true when the packet was one of these.
  function applyHand(state, p) {
    var seat, n, i;
    switch (str(p.Command)) {
      case "Bet":
        seat = seatAt(state, p.Seat);
        if (seat) seat.Bet = Math.max(0, num(p.Bet));
        return true;
      case "Total":
        state.Total = Math.max(0, num(p.Total));
        return true;
      case "ActionChips":
        seat = seatAt(state, p.Seat);
        if (seat) seat.Chips = Math.max(0, num(p.Chips));
        return true;
      case "BetCollection": {
        n = parseInt(p.Pot, 10);
        var taken = seatAmounts(state, p);
        Object.keys(taken).forEach(function (s) {
          var st = state.Seats[s - 1];
          var take = Math.min(taken[s], st.Bet);
          st.Bet = (units(st.Bet) - units(take)) / 10000;
          if (n >= 1 && n <= 9) state.Pots[n - 1] = (units(state.Pots[n - 1]) + units(taken[s])) / 10000;
        });
        return true;
      }
      // The rake leaves a pot as it is taken: the pot and the table's total are what is left to award.
      case "PotRake":
        n = parseInt(p.Pot, 10);
        if (n >= 1 && n <= 9) state.Pots[n - 1] = Math.max(0, num(p.Value));
        state.Total = Math.max(0, num(p.Total));
        return true;
      case "PotAward": {
        n = parseInt(p.Pot, 10);
        var won = seatAmounts(state, p);
        Object.keys(won).forEach(function (s) {
          var st = state.Seats[s - 1];
          st.Won = (units(st.Won) + units(won[s])) / 10000;
          var mask = p["Mask" + s];
          if (typeof mask === "string" && /^[01]{1,12}$/.test(mask)) st.Mask = mask;
          if (n >= 1 && n <= 9) state.Pots[n - 1] = Math.max(0, units(state.Pots[n - 1]) - units(won[s])) / 10000;
        });
        // No "Total" follows an award: what is left on the table is what the pots and bets hold.
        state.Total = potsAndBets(state);
        return true;
      }
      case "Deal": {
        var digits = str(p.Seats);
        var count = holeCount(state.Game);
        clearHand(state);
        for (i = 0; i < digits.length && i < 10; i++) {
          var d = parseInt(digits.charAt(i), 10);
          seat = isNaN(d) ? null : seatAt(state, d === 0 ? 10 : d);
          if (!seat) continue;
          for (var c = 0; c < count; c++) seat.Cards[c] = 53;
        }
        return true;
      }
      case "Cards":
        seat = seatAt(state, p.Seat);
        if (seat) for (i = 1; i <= 7; i++) seat.Cards[i - 1] = cardCode(p["Card" + i]);
        return true;
      case "Street": {
        var street = parseInt(p.Street, 10);
        var up = Array.isArray(p.Cards) ? p.Cards : [];
        if (!(street >= 3 && street <= 7)) return true;
        for (i = 0; i < state.Count && i < up.length; i++) {
          var code = cardCode(up[i]);
          if (code) state.Seats[i].Cards[street - 1] = code;
        }
        return true;
      }
      case "PreFlop":
        state.Board[0] = cardCode(p.Board1);
        return true;
      case "Flop":
      case "Turn":
      case "River": {
        var board = parseInt(p.Stage, 10) === 2 ? state.Board2 : state.Board;
        var from = { Flop: 1, Turn: 4, River: 5 }[p.Command], to = p.Command === "Flop" ? 3 : from;
        for (i = from; i <= to; i++) {
          var card = cardCode(p["Board" + i]);
          if (card || p.Command !== "Flop" || i > 1) board[i - 1] = card;
        }
        return true;
      }
      case "Dealer":
        n = parseInt(p.Dealer, 10);
        state.Dealer = n >= 1 && n <= state.Count ? n : 0;
        return true;
      case "HotSeat":
        n = parseInt(p.Seat, 10);
        state.Turn = n >= 1 && n <= state.Count ? n : 0;
        return true;
    }
    return false;
  }

  // Sum of the pots and bets on a state: what the "Total" packet says after each move.
  function potsAndBets(state) {
    var total = 0;
    state.Pots.forEach(function (p) { total += units(p); });
    state.Seats.forEach(function (s) { total += units(s.Bet); });
    return total / 10000;
  }

  // The pre-action box that answers the turn when "Buttons" come: the button to click, or "" to
  // let the player choose (a "Call" box only holds while the amount to call is the one it was
  // ticked for).
  function preAction(choice, buttons) {
    var b2 = str(buttons.Button2), b1 = str(buttons.Button1);
    if (b1 !== "Fold") return "";
    switch (choice && choice.box) {
      case "checkfold": return b2 === "Check" ? "Check" : "Fold";
      case "fold": return "Fold";
      case "check": return b2 === "Check" ? "Check" : "";
      case "call": return b2 === "Call" && units(buttons.Call) === units(choice.call) ? "Call" : (b2 === "Check" && !units(choice.call) ? "Check" : "");
      case "callany": return b2 === "Call" || b2 === "Check" ? b2 : "";
    }
    return "";
  }

  // A text or number of a packet's list; anything else (an object, a list) is no value.
  function plain(value) {
    return typeof value === "string" || typeof value === "number" || typeof value === "boolean" ? value : "";
  }

  // A card as the hand history and the replay write it ("Ah", "Tc"; "??" a hidden card): its code,
  // 53 for a hidden one, 0 for anything else.
  function cardFromText(text) {
    text = str(text);
    if (text === "??") return 53;
    if (text.length !== 2) return 0;
    var rank = "23456789TJQKA".indexOf(text.charAt(0).toUpperCase());
    var suit = "cdhs".indexOf(text.charAt(1).toLowerCase());
    return rank < 0 || suit < 0 ? 0 : rank * 4 + suit + 1;
  }

  // A list of cards (at most `limit`) as codes: the replay writes them two letters each, one
  // after the other ("AhKd"); brackets and blanks between them are dropped.
  function cardsFromText(text, limit) {
    var letters = str(text).replace(/[\[\]\s]/g, "").slice(0, 2 * (limit || 7));
    var out = [];
    for (var i = 0; i + 1 < letters.length; i += 2) out.push(cardFromText(letters.substr(i, 2)));
    return out;
  }

  // The run-it-twice choices of the seats ("RunItTwice": one "Yes"/"No" a seat from seat 1),
  // cut to the table's seats.
  function runTwiceSeats(seats, count) {
    var list = Array.isArray(seats) ? seats : [];
    var out = [];
    for (var i = 0; i < Math.min(count, MAX_SEATS); i++) out.push(str(list[i]) === "Yes");
    return out;
  }

  // The game chooser's question ("MixedChoice"): the games offered and the one preselected. An
  // empty list closes the question. Games come as a list, or as the list's JSON text.
  function mixedChoice(packet) {
    var games = packet.Games;
    if (typeof games === "string") {
      try { games = JSON.parse(games); } catch (e) { games = []; }
    }
    games = (Array.isArray(games) ? games : []).slice(0, 64).map(function (g) { return str(plain(g)).slice(0, 100); });
    var select = parseInt(packet.Select, 10);
    if (!(select >= 0 && select < games.length)) select = 0;
    return { open: games.length > 0, games: games, select: select };
  }

  // One finished hand for the replay viewer, read from the "Replay" packet's Data: the seats that
  // played with their stacks before the hand, cards and results, the board(s) and the pots. Every
  // value is checked: a damaged record gives an empty hand, never an exception.
  function parseReplay(data) {
    data = data && typeof data === "object" ? data : {};
    function list(name) { return Array.isArray(data[name]) ? data[name].map(plain) : []; }
    var seats = [];
    var names = list("Name");
    for (var i = 0; i < Math.min(names.length, MAX_SEATS); i++) {
      var name = str(names[i]);
      if (!name) continue;
      var seat = parseInt(list("Seat")[i], 10);
      seats.push({
        Seat: seat >= 1 && seat <= MAX_SEATS ? seat : i + 1, Player: name.slice(0, 60), Stack: num(list("Stack")[i]),
        Avatar: parseInt(list("Avatar")[i], 10) || 0, Cards: cardsFromText(list("Cards")[i], 7),
        Action: str(list("Action")[i]).slice(0, 300)
      });
    }
    var dealer = parseInt(data.Dealer, 10);
    var board = cardsFromText(data.Board, 5), board2 = cardsFromText(data.Board2, 5);
    return {
      Hand: str(data.Hand).slice(0, 30), Game: str(data.Game).slice(0, 100), Seats: seats,
      Dealer: dealer >= 1 && dealer <= MAX_SEATS ? dealer : 0,
      Board: board, Board2: board2, Pots: Math.max(0, parseInt(data.Pots, 10) || 0), Total: num(data.Total),
      Rake: num(data.Rake), Steps: replaySteps(board, board2)
    };
  }

  // The steps of a replay: the deal, each street of the board that was dealt, the second board
  // when the hand ran twice, and the result.
  function replaySteps(board, board2) {
    var steps = [{ name: "deal", board: 0, board2: 0 }];
    [[3, "flop"], [4, "turn"], [5, "river"]].forEach(function (s) {
      if (board.length >= s[0]) steps.push({ name: s[1], board: s[0], board2: 0 });
    });
    if (board2.length) steps.push({ name: "twice", board: board.length, board2: board2.length });
    steps.push({ name: "result", board: board.length, board2: board2.length, result: true });
    return steps;
  }

  // The key of a table window: its type and name ("R" + game ID).
  function tableKey(table, type) {
    return str(type) + str(table);
  }

  // ------------------------------------------------------------------ tournaments
  // A tournament table's name is its tournament's ID, " - Table " and its number.
  function tourneyTable(name) {
    var text = str(name);
    var m = /^(.*) - Table (\d{1,5})$/.exec(text);
    return m && m[1] ? { id: m[1], number: parseInt(m[2], 10) } : null;
  }

  // A tournament's "PlayerInfo": the players still in (most chips first, with their table) and then
  // the finished ones with their place. Cut to a bound so that a damaged packet stays small.
  function tourneyPlayers(packet) {
    function list(name) { return Array.isArray(packet[name]) ? packet[name] : []; }
    var names = list("Player"), tables = list("TNum"), chips = list("Chips"), ranks = list("Rank");
    var out = [];
    for (var i = 0; i < names.length && i < 20000; i++) {
      var name = str(names[i]);
      if (!name) continue;
      var c = chips[i];
      var finished = c === "Finished" || c === "Removed";
      out.push({ name: name, table: finished ? 0 : parseInt(tables[i], 10) || 0, chips: finished ? 0 : num(c),
        rank: parseInt(ranks[i], 10) || 0, finished: finished, removed: c === "Removed" });
    }
    return out;
  }

  // The waiting list of a tournament: the names, and whether each voted to start now (" *").
  function tourneyWaiting(packet) {
    return (Array.isArray(packet.Wait) ? packet.Wait.slice(0, 20000) : []).map(function (w) {
      var text = str(w);
      var vote = / \*$/.test(text);
      return { name: vote ? text.slice(0, -2) : text, vote: vote };
    }).filter(function (w) { return w.name !== ""; });
  }

  // A statistics line "Label:   value" as its label and value (the lines are aligned with blanks).
  function statLine(line) {
    var text = str(line);
    var at = text.indexOf(":");
    if (at < 0) return { label: text.trim(), value: "" };
    return { label: text.slice(0, at + 1).trim(), value: text.slice(at + 1).trim() };
  }

  // What the table's strip shows from the statistics, by their fixed order: the next break is the
  // fifth line and the players remaining the sixth; a player's own rank is the fifth from the end
  // (before rebuys, add-ons, knockouts and bounties). Observers get no rank.
  function tourneyStats(lines, own) {
    var rows = (Array.isArray(lines) ? lines : []).map(statLine);
    var out = { nextBreak: "", remaining: "", rank: "", bounties: "", labels: {} };
    function take(key, row) {
      out[key] = row.value;
      out.labels[key] = row.label.replace(/:$/, "");
    }
    if (rows.length >= 6) {
      take("nextBreak", rows[4]);
      take("remaining", rows[5]);
    }
    if (own && rows.length >= 15) {
      take("rank", rows[rows.length - 5]);
      take("bounties", rows[rows.length - 1]);
    }
    return out;
  }

  // A countdown as the statistics write it ("-0:01:12": the time still to go) in seconds; -1 for
  // anything else (no break to come is written as a word).
  function countdownSeconds(text) {
    var m = /^[-+]?(?:(\d{1,5}):)?(\d{1,2}):(\d{2})$/.exec(str(text).trim());
    if (!m) return -1;
    return parseInt(m[1] || "0", 10) * 3600 + parseInt(m[2], 10) * 60 + parseInt(m[3], 10);
  }

  // Seconds as the level clock shows them: "m:ss", or "h:mm:ss" from an hour on.
  function clockText(seconds) {
    var s = Math.max(0, Math.floor(num(seconds)));
    var h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, sec = s % 60;
    var mm = h ? ("0" + m).slice(-2) : String(m);
    return (h ? h + ":" : "") + mm + ":" + ("0" + sec).slice(-2);
  }

  // A table's own system line that tells a player's finish: "<name> finishes ... #<place> ...".
  // The place is the number after the "#"; 0 when the line is not about this player's finish.
  function finishPlace(text, playerName) {
    var line = str(text), name = str(playerName);
    if (!name || line.slice(0, name.length + 1).toLowerCase() !== name.toLowerCase() + " ") return 0;
    var m = /#(\d{1,6})\b/.exec(line.slice(name.length));
    return m ? parseInt(m[1], 10) : 0;
  }

  // An ICM chop offer: the prizes shared and each player's name, stack and share, largest stack first.
  function chopOffer(packet) {
    function list(name) { return Array.isArray(packet[name]) ? packet[name].slice(0, 100).map(str) : []; }
    var players = list("Players"), stacks = list("Stacks"), chops = list("Chops");
    return {
      show: str(packet.Show) === "Yes",
      payouts: list("Payouts"),
      players: players.map(function (name, i) { return { name: name, stack: stacks[i] || "", chop: chops[i] || "" }; })
    };
  }

  // The tournament lobby's filters: a text within the ID or the game, running ones and full ones
  // hidden on request, the currency. Rows without a filter's field pass it.
  function tourneyFilter(row, filter) {
    var f = filter || {};
    var text = str(f.text).trim().toLowerCase();
    if (text && (str(row.ID) + " " + str(row.Game)).toLowerCase().indexOf(text) < 0) return false;
    if (f.hideRunning && str(row.Running) === "Yes") return false;
    if (f.hideFull && num(row.Max) > 0 && num(row.Reg) >= num(row.Max)) return false;
    if (f.currency === "primary" && str(row.Primary) === "No") return false;
    if (f.currency === "secondary" && str(row.Primary) !== "No") return false;
    return true;
  }

  // A tournament's lobby status as shown: the server marks the statuses of a tournament that takes
  // registrations with a leading "@" (so that they sort together), which is no word to show.
  function lobbyStatus(text) {
    return str(text).replace(/^@\s*/, "");
  }

  // What an empty lobby grid says: nothing open on the tab, or (rows there, all hidden by the
  // filters) that the filters hide them. "" while rows show.
  function emptyGridKey(tab, listed, shown) {
    if (shown > 0) return "";
    if (tab !== "ring" && listed > 0) return "GridEmptyFiltered";
    return tab === "ring" ? "GridEmptyRing" : tab === "sitandgo" ? "GridEmptySitAndGo" : "GridEmptyTournaments";
  }

  // The seat's buttons as offered: a cash seat without chips that sits out is asked "Ready" and
  // "Wait" by the table, which refuses both until chips come; the page offers what it needs
  // instead, Add Chips (and leaving), answered in the page ("Local").
  function offeredButtons(buttons, type, chips) {
    if (!buttons || str(type) !== "R" || str(buttons.Button2) !== "Ready" || num(chips) > 0) return buttons;
    return { Button1: "Leave", Button2: "Add Chips", Button3: "", Button4: "", Local: "Yes" };
  }

  // A cash seat gone from the player's sitting tables without his asking: when he sat out (the
  // seat's away time, a reservation aside), the table gave the seat up after its sit-out time and
  // paid his chips back to his account. { chips } then, else null.
  var RESERVED = 13;
  function lostSeat(seat, sittingStill, asked) {
    if (!seat || sittingStill || asked || seat.Action === RESERVED || !str(seat.Away)) return null;
    return { chips: Math.max(0, num(seat.Chips)) };
  }

  // The lines of an information window ("TableInfo", the statistics) as sections between their
  // blank lines: "pairs" (a label and its value, aligned by the server with blanks; a line without
  // a value is a heading, one indented belongs to the heading above), "payouts" (the payout table
  // of a tournament: entrants, then each place's share) and "levels" (its blind structure: level,
  // stakes, and the game of a mixed one).
  function infoSections(lines) {
    var sections = [], part = [];
    (Array.isArray(lines) ? lines.slice(0, 1000) : []).map(function (l) { return str(plain(l)); }).concat([""]).forEach(function (line) {
      if (line.trim()) {
        part.push(line.replace(/\s+$/, ""));
        return;
      }
      if (part.length) sections.push(section(part));
      part = [];
    });
    return sections;
  }

  function section(rows) {
    var rest = rows.slice(1);
    if (rest.length && / \(%\)$/.test(rows[0]) && rest.every(function (r) { return /^\d/.test(r); })) {
      var head = rows[0].split(/\s{3,}/);
      var payouts = rest.map(function (r) { return r.trim().split(/\s+/); });
      var places = Math.max.apply(null, payouts.map(function (p) { return p.length - 1; }));
      return { kind: "payouts", head: [head[0], head.slice(1).join(" ")], places: places, rows: payouts };
    }
    var level = /^(\d+)(\s+)(\S+)(?:\s+(\S.*))?$/;
    if (rest.length && rest.every(function (r) { return level.test(r); })) {
      var first = level.exec(rest[0]);
      var at = [0, first[1].length + first[2].length];
      if (first[4]) at.push(rest[0].length - first[4].length);
      var cells = at.map(function (from, i) { return rows[0].slice(from, at[i + 1]).trim(); });
      return { kind: "levels", head: cells, rows: rest.map(function (r) {
        var m = level.exec(r);
        return at.length > 2 ? [m[1], m[3], str(m[4])] : [m[1], m[3]];
      }) };
    }
    return { kind: "pairs", rows: rows.map(function (r) {
      var m = /^(\s*)(\S.*?)\s{2,}(\S.*)$/.exec(r);
      var indent = /^\s/.test(r);
      return m ? { label: m[2], value: m[3], indent: indent } : { label: r.trim(), value: "", indent: indent, heading: true };
    }) };
  }

  // A level of a tournament's structure as its information window lists it (the levels section of
  // infoSections): { name: the table's word for a level and its number, stakes: as the table's
  // banner writes them, the small and big blind (a limit game's small and big bet), then the ante
  // when there is one }, or null when the lines hold no such level.
  function tourneyLevel(lines, number) {
    var levels = infoSections(lines).filter(function (s) { return s.kind === "levels"; })[0];
    var row = levels && levels.rows.filter(function (r) { return parseInt(r[0], 10) === number; })[0];
    var parts = row ? row[1].split("/") : [];
    if (parts.length < 2) return null;
    var stakes = parts[0] + "/" + parts[1] + (parts[2] && Number(parts[2]) > 0 ? "/" + parts[2] : "");
    return { name: (levels.head[0] || "") + " " + number, stakes: stakes };
  }

  // What a page keeps of its session over a reload, read back: a logged-in session's ID, its
  // reconnect key and proof seed, the packet count, what the server sends only at the session's
  // start ("Session", the language's texts) and at a login (the account, settings, notes, the
  // player's seats and lists), and the tables open. Null for anything that is not such a record.
  function readResume(text) {
    var r;
    try {
      r = JSON.parse(str(text));
    } catch (e) {
      return null;
    }
    if (!r || typeof r !== "object" || Array.isArray(r)) return null;
    if (!/^[0-9A-F]{8}$/.test(str(r.id)) || !/^[0-9A-F]{20}$/.test(str(r.reconKey))) return null;
    var name = str(r.player), seed = str(r.seed), pnum = typeof r.pnum === "number" ? r.pnum : NaN;
    if (!name || name.length > 60 || !seed || seed.length > 300) return null;
    if (!(pnum >= 1 && pnum < 1e15 && Math.floor(pnum) === pnum)) return null;
    function object(v) { return v && typeof v === "object" && !Array.isArray(v) ? v : {}; }
    function names(v) { return (Array.isArray(v) ? v.slice(0, 200) : []).filter(function (x) { return typeof x === "string"; }); }
    var tables = (Array.isArray(r.tables) ? r.tables.slice(0, 50) : []).filter(function (t) {
      return t && typeof t === "object" && str(t.name) && str(t.name).length <= 200 && (t.type === "R" || t.type === "T");
    }).map(function (t) {
      return { name: str(t.name), type: t.type, password: str(t.password).slice(0, 100), byServer: t.byServer === true };
    });
    var texts = {};
    Object.keys(object(r.texts)).forEach(function (k) { if (typeof r.texts[k] === "string") texts[k] = r.texts[k]; });
    var buyIns = {};
    Object.keys(object(r.buyIns)).slice(0, 200).forEach(function (k) {
      if (typeof r.buyIns[k] === "number" && r.buyIns[k] >= 0 && r.buyIns[k] < 1e12) buyIns[k] = r.buyIns[k];
    });
    return { id: str(r.id), reconKey: str(r.reconKey), player: name, seed: seed, pnum: pnum, session: object(r.session),
      texts: texts, account: object(r.account),
      settings: object(r.settings), notes: object(r.notes), sitting: names(r.sitting), waiting: names(r.waiting),
      tables: tables, shown: str(r.shown), buyIns: buyIns };
  }

  return {
    sha256: sha256,
    utf8Bytes: utf8Bytes,
    randomHex: randomHex,
    loginHash: loginHash,
    storedHash: storedHash,
    reconnectProof: reconnectProof,
    unmaskCards: unmaskCards,
    unmaskRank: unmaskRank,
    parsePacket: parsePacket,
    clientPacket: clientPacket,
    PacketCounter: PacketCounter,
    decodeEntities: decodeEntities,
    escapeHtml: escapeHtml,
    markupRuns: markupRuns,
    fillText: fillText,
    safeColor: safeColor,
    lightColor: lightColor,
    moneyText: moneyText,
    permissionSet: permissionSet,
    isVisible: isVisible,
    RING_COLUMNS: RING_COLUMNS,
    TOURNAMENT_COLUMNS: TOURNAMENT_COLUMNS,
    LobbyGrid: LobbyGrid,
    sortRows: sortRows,
    LoginsList: LoginsList,
    utcDate: utcDate,
    parseNotes: parseNotes,
    MAX_SEATS: MAX_SEATS,
    parseTable: parseTable,
    cardCode: cardCode,
    cardCell: cardCell,
    cardName: cardName,
    seatPositions: seatPositions,
    snapToChip: snapToChip,
    hotkey: hotkey,
    chipStack: chipStack,
    buyInRange: buyInRange,
    addChipsDefault: addChipsDefault,
    checkAmount: checkAmount,
    tableKey: tableKey,
    amountText: amountText,
    betBounds: betBounds,
    clampAmount: clampAmount,
    keptAmount: keptAmount,
    readAmount: readAmount,
    sliderSteps: sliderSteps,
    sliderAmount: sliderAmount,
    sliderPosition: sliderPosition,
    quickAmounts: quickAmounts,
    handDescription: handDescription,
    lowDescription: lowDescription,
    handHelperText: handHelperText,
    holeCount: holeCount,
    ownCards: ownCards,
    applyHand: applyHand,
    clearHand: clearHand,
    potsAndBets: potsAndBets,
    preAction: preAction,
    cardFromText: cardFromText,
    cardsFromText: cardsFromText,
    runTwiceSeats: runTwiceSeats,
    mixedChoice: mixedChoice,
    parseReplay: parseReplay,
    tourneyTable: tourneyTable,
    tourneyPlayers: tourneyPlayers,
    tourneyWaiting: tourneyWaiting,
    statLine: statLine,
    tourneyStats: tourneyStats,
    clockText: clockText,
    countdownSeconds: countdownSeconds,
    finishPlace: finishPlace,
    chopOffer: chopOffer,
    tourneyFilter: tourneyFilter,
    lobbyStatus: lobbyStatus,
    emptyGridKey: emptyGridKey,
    offeredButtons: offeredButtons,
    lostSeat: lostSeat,
    infoSections: infoSections,
    tourneyLevel: tourneyLevel,
    readResume: readResume
  };
})();

if (typeof module === "object" && module.exports) module.exports = CardhallCore;
