/* Cardhall player client: the page.
   The start page defines `params` and `pset`, loads jQuery and this script (core.js comes first in
   it), then loads client.htm into #client_div and calls poker(). The client keeps one WebSocket to
   the server at params.packetPort on the page's own host and draws the lobby from its packets.
   Players' texts are always set as text; only the operator's news and FAQ are set as HTML. */

var cardhall = (function () {
  "use strict";

  var core = CardhallCore;
  var VERSION = "7.33";

  // The first screen's words until the server's "Language" packet arrives (they are the
  // server's default texts); every later word comes from that packet.
  var FALLBACK = {
    AccountAvatar: "Avatar:", AccountChange: "Change Account Settings", AccountEmail: "Email Address:",
    AccountFemale: "Female", AccountGender: "Gender:", AccountLocation: "Location:", AccountMale: "Male",
    AccountNew: "Create New Account", AccountPlayer: "Player Name:", AccountPWConfirm: "Confirm Password:",
    AccountPWDesc2: "Leave blank to keep your current password", AccountPWError: "Passwords do not match",
    AccountPWMin: "Password must be at least %1% characters in length", AccountPWSelect: "Select Password:",
    AccountReal: "Real Name:", AccountUnspecified: "Unspecified", BalanceAvailable: "Available",
    BalanceInPlay: "In Play", BalancePrimary: "Primary Balance", BalanceSecondary: "Secondary Balance",
    BalanceTitle: "Account Balance", BalanceTotal: "Total", BalanceTransactions: "Transactions", ConnectRetry: "Retry",
    DialogCancel: "Cancel", DialogConfirm: "Confirm", DialogMessage: "Message", DialogOK: "OK", DialogSave: "Save",
    DisplayChatTime: "Chat Time Stamps", DisplayFont: "Font Size", DisplayFontLarge: "Large",
    DisplayFontNormal: "Normal", DisplayFontSmall: "Small", DisplayLobbyChatTime: "Lobby chat",
    DisplayTime: "Time Format", DisplayTime12: "12-hour", DisplayTime24: "24-hour", DisplayTitle: "Display Settings",
    FAQTitle: "FAQ", LobbyButtonSearch: "Search", LobbyCaptionChat: "Chat", LobbyCaptionLogins: "Logins",
    LobbyCaptionRingGames: "Ring Games", LobbyCaptionTitleLogged: "Lobby - %1% logged in", LobbyCaptionSitnGos: "Sit & Go's", LobbyCaptionTournaments: "Tournaments",
    LobbyColumnLoginsLocation: "Location", LobbyColumnLoginsPlayer: "Player", LobbyColumnLoginsTime: "Time",
    LobbyColumnRingBuyIn: "Buy-in", LobbyColumnRingGame: "Game", LobbyColumnRingID: "Table",
    LobbyColumnRingPlay: "Plrs", LobbyColumnRingSeats: "Seats", LobbyColumnRingStakes: "Stakes",
    LobbyColumnRingWait: "Wait", LobbyColumnSnGID: "Sit & Go", LobbyColumnTrnyBuyIn: "Buy-in",
    LobbyColumnTrnyGame: "Game", LobbyColumnTrnyID: "Tournament", LobbyColumnTrnyReg: "Reg",
    LobbyColumnTrnyStarts: "Starts", LobbyColumnTrnyTS: "Size", LobbyMenuAccount: "Account",
    LobbyMenuAccountBalance: "Account Balance", LobbyMenuAccountChange: "Change Account Settings",
    LobbyMenuAccountCreate: "Create New Account", LobbyMenuAccountLogin: "Login", LobbyMenuAccountLogout: "Logout",
    LobbyMenuAccountPerm: "Permissions", LobbyMenuAccountRequest1: "Request Primary Chips",
    LobbyMenuAccountRequest2: "Request Secondary Chips", LobbyMenuAccountTickets: "Tournament Tickets",
    LobbyMenuAccountTransfer1: "Transfer Primary Chips", LobbyMenuAccountTransfer2: "Transfer Secondary Chips",
    LobbyMenuHelpFAQ: "FAQ", LobbyMenuHelpNews: "Site News", LobbyMenuOptionsDisplay: "Display Settings",
    LobbyMenuOptionsNotes: "Player Notes", LobbyMenuOptionsFullScreen: "Fullscreen Mode",
    LobbyMenuOptionsNoFullScreen: "Exit Fullscreen Mode",
    LoginName: "Player Name:", LoginNoName: "Enter your player name first", LoginPassword: "Password:",
    LoginResendVC: "Resend Validation Code", LoginResetPW: "Reset Password", LoginTitle: "Login",
    LoginValCode: "Validation Code:", MessageChatLogin: "You must be logged in to chat", NewsTitle: "Site News",
    NoteBlockChat: "Block Chat", NoteColor: "Color", NoteEditLabel: "Edit Label", NoteLabel: "Label",
    NoteNone: "None", NoteNote: "Note", NotePlayer: "Player", NoteTitle: "Player Notes", PlayerSearch: "Search",
    SearchName: "Player name:", SearchTitle: "Player Search", TransactionsBalance: "Balance",
    TransactionsChange: "Change", TransactionsCurrency: "Currency", TransactionsDate: "Date",
    TransactionsDays: "Days:", TransactionsPrimary: "Primary", TransactionsRecords: "Records",
    TransactionsRefresh: "Refresh", TransactionsSecondary: "Secondary", TransactionsSource: "Source",
    TransactionsTitle: "Transactions", TransferChips: "Chips:", TransferRecipient: "Recipient:",
    TransferTitle1: "Transfer Primary Chips", TransferTitle2: "Transfer Secondary Chips",
    BuyInAuto: "Auto rebuy", BuyInBalance: "Your current balance: %1%", BuyInChips: "You do not have enough chips in your account to meet the buy-in requirement.",
    BuyInMax: "Maximum", BuyInMessage: "Select a buy-in amount and then click OK within %1% seconds to accept a seat at %2%",
    BuyInMessageMax: "Maximum buy-in at this table is %1%", BuyInMessageMin: "Minimum buy-in at this table is %1%", BuyInMin: "Minimum",
    BuyInOther: "Other", BuyInRathole: "You left this table recently: you must buy in for at least the amount you left with",
    BuyInSeconds: "seconds", BuyInTitle: "Buy-In", ChipsAuto: "Auto rebuy", ChipsInvalid: "Invalid amount", ChipsMax: "Maximum",
    ChipsMin: "Minimum", ChipsOther: "Other", ChipsTitle: "Add Chips", LobbyButtonRingInfo: "Table Info",
    LobbyButtonRingObserve: "Observe", LobbyCaptionTitle: "Lobby", PasswordBad: "Password is incorrect for %1%",
    PasswordPrompt: "Password for %1%:", PasswordTitle: "Password", PlayerActionReserved: "Reserved",
    TableButtonAddChips: "Add Chips", TableCaptionAwayHand: "Sit out next hand", TableCaptionStatistics: "Statistics",
    TableCaptionTotal: "Total", TableMenuHeaderHand: "Hand", TableMenuLeaveSeat: "Leave seat", TableMenuLeaveTable: "Leave table",
    TableMessageClick: "Click an empty seat to join this table", MessageTableClosed: "This table is closed",
    ValCodeMsg1: "A validation code has been sent to your email address. Enter it below to activate your account.",
    LobbyButtonRingJoin: "Join Waiting List", LobbyButtonRingUnjoin: "Leave Waiting List", MessageChatLogin: "You must be logged in to chat",
    // Words of the client's own, without a server text: the replay viewer's steps, the empty grids,
    // the cap-limit banner, the chat panel's switch on a small screen and the keys of the buttons.
    ReplayDeal: "Deal", ReplayFlop: "Flop", ReplayTurn: "Turn", ReplayRiver: "River", ReplayResult: "Result",
    GridEmptyRing: "No cash tables are open at the moment", GridEmptyTournaments: "No tournaments are open at the moment",
    GridEmptySitAndGo: "No sit & go's are open at the moment", GridEmptyFiltered: "No tournaments match the search and filters",
    CapBanner: "Cap %1%", ChatPanel: "Chat",
    SeatLost: "You sat out too long at %1% and the table gave your seat up. Your chips (%2%) went back to your account.",
    SeatLostNoChips: "You sat out too long at %1% and the table gave your seat up.",
    SitOutPrompt: "You are sitting out: press Ready to play",
    ChipsRange: "Add from %1% to %2% chips (the table's buy-in is %3% to %4%)", ChipsFull: "Your stack is at the table's maximum",
    KeyHint: "%1% (key %2%)",
    // Tournaments: the server's texts first, then the client's own words (the result message, the
    // add-on button, the tables list and the lobby's search box).
    LobbyButtonTrnyRegister: "Register", LobbyButtonTrnyUnregister: "Unregister", LobbyButtonTrnyRegLate: "Late Register",
    LobbyButtonTrnyInfo: "Tournament Info", LobbyButtonSnGInfo: "Sit & Go Info", LobbyCaptionStartNow: "Start Now",
    LobbyMenuOptionsStart: "Start Code", StartCodeTitle: "Start Code:", FilterRunning: "Hide running", FilterFull: "Hide full",
    BuyInTourney: "Tournament buy-in", BuyInTotal: "Total buy-in: %1%", BuyInTicket: "Buy-in ticket: %1%",
    BuyInHasTicket: "You have ticket: %1%", BuyInUseTicket: "Use ticket: %1%", BuyInPay: "Pay %1% from balance %2%",
    BuyInSelect: "Select payment", ChopCaption: "Independent Chip Model (ICM) Chop Agreement", ChopPlace: "Place",
    ChopPayout: "Payout", ChopPlayer: "Player", ChopStack: "Stack", ChopChop: "Chop", ChopAccept: "Accept",
    ChopDecline: "Decline", TableButtonRebuy: "Rebuy", TableButtonDoubleRebuy: "Double Rebuy", TableButtonLeave: "Leave",
    TableMenuLeaveTourney: "Resign from tournament", MessageConfirmResign: "Resign from this tournament?",
    GameLevelTimer: "Level %1% - %2%", LobbyColumnTrnyPlayer: "Player", LobbyColumnTrnyTable: "Table",
    LobbyColumnTrnyChips: "Chips", LobbyColumnTrnyRank: "Rank", LobbyColumnTrnyWaiting: "Waiting", LobbyCaptionPlayers: "Players",
    MouseOverBounty: "Bounty", StatusStartsTime: "@ %1%",
    ChipsRebuy: "Buy another batch of chips and deduct the rebuy fee (%1%) from your account?",
    TrnyFirstHand: "First hand soon", TrnyResultTitle: "Tournament result", TrnyFinished: "You finished in place #%1%", TrnyAddOn: "Add-on", TrnyTables: "Tables",
    TrnyUnregistered: "You are no longer registered for %1%. What you paid to enter is back in your account.",
    LobbyRegNext: "%1% next",
    FilterSearch: "Search"
  };
  var NOTE_COLORS = ["", "#d64545", "#e8833a", "#e6c229", "#4caf50", "#1f9e89", "#3a7bd5", "#7b52c9", "#d14fa1",
    "#8d6e63", "#607d8b"];

  var texts = {};
  var socket = null;
  var state = "idle";
  var fullscreen = false;
  var counter = new core.PacketCounter();
  var session = null; // the "Session" packet of this session
  var sessionId = "";
  var reconKey = "";
  var player = "";
  var seed = "";
  var account = {}; // the "Login" packet
  var perms = {};
  var clientSettings = {};
  var notes = { notes: {}, labels: null };
  var tablesSitting = [];
  var tablesWaiting = [];
  var killed = false; // the server ended the session with a notice
  var loggingOut = false;
  var reconnectTimer = null;
  var reconnectDelay = 0;
  var pendingLogin = null;
  var pendingAccount = null;
  var notesPacket = null; // the "PlayerNotes" packet, kept with the session over a reload
  var resume = null; // a session kept over a reload, until the server takes the page back into it
  var reopening = null; // the windows such a page opens again: their keys, and the one it showed
  var loginAfter = ""; // the name for the login dialog once a session that could not be kept is new
  var lastHand = {}; // table -> the unmasked "ECards" and "HandHelper" values, for the table view
  var ring = new core.LobbyGrid(core.RING_COLUMNS);
  var tournaments = new core.LobbyGrid(core.TOURNAMENT_COLUMNS);
  var logins = new core.LoginsList();
  var tab = "ring";
  var sort = { ring: { key: "ID", desc: false }, tournaments: { key: "ID", desc: false }, sitandgo: { key: "ID", desc: false } };
  var openDialogs = {};
  var selected = { ring: "", tournaments: "", sitandgo: "" }; // the selected row's ID per tab

  function str(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  function T(key) {
    var value = texts[key];
    if (value === undefined || value === "") value = FALLBACK[key];
    var args = Array.prototype.slice.call(arguments, 1);
    return core.fillText(value === undefined ? key : value, args);
  }

  function yes(value) {
    return str(value) === "Yes";
  }

  function money(value, primary) {
    var mask = session ? (primary === false ? session.SecondaryMask : session.PrimaryMask) : "%1%";
    return core.moneyText(value, mask, str(pset.DecimalUSA) !== "No");
  }

  // Amounts at a table: money at a cash table, whole chips at a tournament's.
  function tableMoney(t, value) {
    return t.type === "T" ? core.amountText(value) : money(value, t.primary);
  }

  // ------------------------------------------------------------------ files
  // Images and sounds by their registry's checksum once the session told it: such URLs never change
  // for a file, so the browser keeps them and asks no more.
  function imageUrl(name) {
    return "Image?Name=" + name + (session && /^[0-9A-F]{8}$/.test(str(session.ImageCrc)) ? "&Crc=" + session.ImageCrc : "");
  }
  function soundUrl(name) {
    return "Sound?Name=" + name + (session && /^[0-9A-F]{8}$/.test(str(session.AudioCrc)) ? "&Crc=" + session.AudioCrc : "");
  }
  // ------------------------------------------------------------------ elements
  function el(tag, className, textValue) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (textValue !== undefined) node.textContent = str(textValue);
    return node;
  }

  // Server markup: plain text with line breaks and bold runs, nothing else (see markupRuns).
  function markupNode(text) {
    var box = el("div", "ch-markup");
    core.markupRuns(text).forEach(function (run) {
      if (run.br) box.appendChild(document.createElement("br"));
      else box.appendChild(run.bold ? el("b", "", run.text) : document.createTextNode(run.text));
    });
    return box;
  }

  function avatarNode(number, size) {
    var node = el("span", "ch-avatar-img");
    var n = parseInt(number, 10);
    var count = session ? parseInt(session.Avatars, 10) || 64 : 64;
    if (!(n >= 1 && n <= count)) n = 1;
    node.style.width = node.style.height = size + "px";
    node.style.backgroundImage = "url(\"" + imageUrl("Avatars") + "\")";
    node.style.backgroundSize = count * size + "px " + size + "px";
    node.style.backgroundPosition = -(n - 1) * size + "px 0";
    return node;
  }

  // ------------------------------------------------------------------ dialogs
  // One modal layer; a dialog has a title, a body built by the caller, an error line and buttons.
  function openDialog(name, title, build, buttons) {
    closeDialog(name);
    var layer = document.getElementById("dialog_layer");
    var box = el("div", "ch-dialog ch-flow");
    box.setAttribute("data-dialog", name);
    box.setAttribute("role", "dialog");
    box.appendChild(el("div", "ch-dialog-title", title));
    var body = el("div", "ch-dialog-body");
    box.appendChild(body);
    var info = el("div", "ch-dialog-info");
    box.appendChild(info);
    var error = el("div", "ch-dialog-error");
    box.appendChild(error);
    var bar = el("div", "ch-dialog-buttons");
    box.appendChild(bar);
    var dialog = { name: name, box: box, body: body, error: error, fields: {} };
    dialog.close = function () { closeDialog(name); };
    // A server message that concerns the open dialog (a code sent, an account made) shows in it.
    dialog.showInfo = function (text) {
      if (!text) info.textContent = "";
      else info.appendChild(markupNode(text));
      info.style.display = text ? "block" : "none";
    };
    dialog.showError = function (text) {
      error.textContent = "";
      error.appendChild(markupNode(text));
      error.style.display = text ? "block" : "none";
    };
    if (build) build(dialog);
    (buttons || [{ text: T("DialogOK"), primary: true }]).forEach(function (b) {
      var button = el("button", "ch-button " + (b.primary ? "ch-button-primary" : "ch-button-quiet"), b.text);
      button.type = "button";
      if (b.id) button.setAttribute("data-button", b.id);
      button.addEventListener("click", function () {
        if (!b.action || b.action(dialog) !== false) dialog.close();
      });
      bar.appendChild(button);
    });
    box.addEventListener("keydown", function (e) {
      if (e.key === "Enter" && e.target.tagName === "INPUT") {
        var primary = bar.querySelector(".ch-button-primary");
        if (primary) primary.click();
      } else if (e.key === "Escape") {
        dialog.close();
      }
    });
    layer.appendChild(box);
    layer.style.display = "flex";
    openDialogs[name] = dialog;
    updateInert();
    var first = box.querySelector("input, select, textarea") || bar.querySelector(".ch-button-primary");
    if (first) first.focus();
    return dialog;
  }

  // What lies under the dialog layer, or under the table window shown, takes neither clicks nor the
  // keyboard's focus: the tab order holds only what can be seen and used.
  function updateInert() {
    var modal = Object.keys(openDialogs).length > 0;
    var lobby = document.getElementById("lobby");
    if (!lobby) return;
    Array.prototype.forEach.call(lobby.children, function (node) {
      var off = node.id === "dialog_layer" ? false : node.id === "table_windows" ? modal : modal || !!shownTable;
      if (node.id === "rotate_notice") off = true;
      if (off) node.setAttribute("inert", "");
      else node.removeAttribute("inert");
    });
  }

  function topDialog() {
    var boxes = document.querySelectorAll("#dialog_layer > .ch-dialog");
    if (!boxes.length) return null;
    return openDialogs[boxes[boxes.length - 1].getAttribute("data-dialog")] || null;
  }

  function closeDialog(name) {
    var dialog = openDialogs[name];
    if (!dialog) return;
    delete openDialogs[name];
    if (dialog.box.parentNode) dialog.box.parentNode.removeChild(dialog.box);
    if (!Object.keys(openDialogs).length) document.getElementById("dialog_layer").style.display = "none";
    updateInert();
  }

  // A labelled input in a dialog; the value is read through dialog.fields[name].
  function field(dialog, name, label, type, value, extra) {
    var row = el("label", "ch-field");
    row.appendChild(el("span", "ch-field-label", label));
    var input;
    if (type === "select") {
      input = el("select", "ch-input");
      (extra || []).forEach(function (option) {
        var o = el("option", "", option[1]);
        o.value = option[0];
        input.appendChild(o);
      });
      input.value = str(value);
    } else if (type === "textarea") {
      input = el("textarea", "ch-input");
      input.value = str(value);
      input.maxLength = 250;
    } else if (type === "checkbox") {
      input = el("input", "ch-check");
      input.type = "checkbox";
      input.checked = !!value;
      row.className = "ch-field ch-field-check";
    } else {
      input = el("input", "ch-input");
      input.type = type || "text";
      input.value = str(value);
      if (extra && extra.maxLength) input.maxLength = extra.maxLength;
      if (extra && extra.autocomplete) input.autocomplete = extra.autocomplete;
    }
    input.name = name;
    row.appendChild(input);
    dialog.body.appendChild(row);
    dialog.fields[name] = input;
    return input;
  }

  function value(dialog, name) {
    var input = dialog.fields[name];
    if (!input) return "";
    return input.type === "checkbox" ? input.checked : input.value;
  }

  function showMessage(title, text) {
    return openDialog("message" + Date.now() + Math.random(), title || T("DialogMessage"), function (d) {
      d.body.appendChild(markupNode(text));
    });
  }

  // ------------------------------------------------------------------ connection
  function setState(newState, message) {
    state = newState;
    var lobby = document.getElementById("lobby");
    lobby.setAttribute("data-connection", newState);
    document.getElementById("connection").className = "ch-status ch-status-" + newState;
    $("#connection_text").text(statusText());
    $("#connection").attr("title", statusText());
    $("#games_message_text").text(message);
    $("#login_button").prop("disabled", newState !== "open");
    $("#lobby_chat_input").prop("disabled", newState !== "open" || !player);
    renderGames();
  }

  // The status pill: the lobby and its head count while online, else the connect texts.
  function statusText() {
    if (state === "open") return T("LobbyCaptionTitleLogged", logins.rows.length);
    if (state === "connecting" || state === "reconnecting") return str(params.connectMsg);
    return str(params.connectError);
  }

  // The text for a close: the server's refusal codes 4000 to 4003 have their own.
  function closeText(code) {
    var specific = params["connectError" + code];
    return str(specific !== undefined ? specific : params.connectError);
  }

  function packetUrl() {
    var scheme = params.useSSL === "Yes" ? "wss://" : "ws://";
    var host = window.location.hostname;
    if (host.indexOf(":") >= 0) host = "[" + host + "]";
    return scheme + host + ":" + params.packetPort + "/";
  }

  function computerId() {
    try {
      var id = window.localStorage.getItem("cardhallPC");
      if (!/^[0-9A-F]{8}$/.test(str(id))) {
        id = core.randomHex(4, randomByte);
        window.localStorage.setItem("cardhallPC", id);
      }
      return id;
    } catch (e) {
      return "00000000";
    }
  }

  function randomByte() {
    var b = new Uint8Array(1);
    window.crypto.getRandomValues(b);
    return b[0];
  }

  function send(response, fields) {
    if (!socket || socket.readyState !== 1) return false;
    socket.send(core.clientPacket(response, fields, sessionId, counter.next()));
    keepIfHidden();
    return true;
  }

  // ------------------------------------------------------------------ a session kept over a reload
  // A logged-in page that goes away (a reload, a phone putting the page to sleep) leaves its session
  // in the tab's own storage: the session's ID, its reconnect key and proof seed, the packet count
  // and what the server tells only at the session's start and at a login (the site's look and
  // words, the account). The page that loads next takes the record (no other
  // tab has it: a tab that is copied while shown copies none) and takes the session over with a
  // "Reconnect"; the server then sends the lists, and the page opens its tables again.
  var RESUME_KEY = "cardhall.resume";

  function resumeRecord() {
    if (!player || !sessionId || !reconKey || !seed || killed || loggingOut || resume) return null;
    var kept = {};
    Object.keys(account).forEach(function (k) { if (k !== "balance" && k !== "PlayerKey") kept[k] = account[k]; });
    // The window shown opens last, so that it is the one shown again.
    var keys = Object.keys(tables).sort(function (a, b) { return (a === shownTable) - (b === shownTable); });
    return { id: sessionId, reconKey: reconKey, player: player, seed: seed, pnum: counter.last, session: session || {},
      texts: texts, account: kept,
      settings: clientSettings, notes: notesPacket || {}, sitting: tablesSitting, waiting: tablesWaiting, shown: shownTable,
      buyIns: buyInDefaults,
      tables: keys.map(function (k) {
        var t = tables[k];
        return { name: t.name, type: t.type, password: t.password, byServer: !!t.byServer };
      }) };
  }

  function keepSession() {
    var record = resumeRecord();
    try {
      if (record) window.sessionStorage.setItem(RESUME_KEY, JSON.stringify(record));
      else window.sessionStorage.removeItem(RESUME_KEY);
    } catch (e) {
      // no storage (a private window): a reload logs in again
    }
  }

  // While the page is hidden its record follows what it sends and shows.
  function keepIfHidden() {
    if (document.visibilityState === "hidden") keepSession();
  }

  function forgetKept() {
    try { window.sessionStorage.removeItem(RESUME_KEY); } catch (e) { /* none kept */ }
  }

  function takeKept() {
    var text = null;
    try {
      text = window.sessionStorage.getItem(RESUME_KEY);
      window.sessionStorage.removeItem(RESUME_KEY);
    } catch (e) {
      return null;
    }
    return text ? core.readResume(text) : null;
  }

  // The kept session taken over: the page is the player's at once, the server confirms with its
  // lists and "RefreshTables" (or refuses, and the page starts a session of its own).
  function resumeSession(r) {
    if (socket) return;
    killed = false;
    loggingOut = false;
    setLoggedOut();
    sessionId = r.id;
    reconKey = r.reconKey;
    seed = r.seed;
    // The old page may have sent a few packets after it kept the count: the numbers go on above them.
    counter.last = r.pnum + 100;
    resume = r;
    // What the server told the session at its start: the site's look and the language's words.
    session = r.session;
    applySession();
    handlers.Language(r.texts);
    applyLogin(Object.assign({}, r.account, { Player: r.player }));
    clientSettings = r.settings;
    applyDisplaySettings();
    notesPacket = r.notes;
    notes = core.parseNotes(r.notes);
    tablesSitting = r.sitting;
    tablesWaiting = r.waiting;
    buyInDefaults = r.buyIns || {};
    renderLogins();
    open(true);
  }

  // The server knows the kept session no more (it ended, or the server started again): a session
  // of the page's own, and the login dialog with the player's name.
  function abandonResume() {
    var name = resume.player;
    resume = null;
    reopening = null;
    var ws = socket;
    socket = null;
    if (ws) {
      ws.onclose = null;
      try { ws.close(); } catch (e) { /* closed already */ }
    }
    connect();
    loginAfter = name;
  }

  // A fresh session (first load, after a logout, or after the server forgot the old one).
  function connect() {
    if (socket) return;
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
    killed = false;
    loggingOut = false;
    counter.reset();
    sessionId = "";
    reconKey = "";
    setLoggedOut();
    open(false);
  }

  function open(reconnecting) {
    setState(reconnecting ? "reconnecting" : "connecting", str(params.connectMsg));
    var ws;
    try {
      ws = new WebSocket(packetUrl());
    } catch (e) {
      setState("closed", str(params.connectError));
      return;
    }
    socket = ws;
    ws.onopen = function () {
      if (ws !== socket) return;
      if (reconnecting) {
        var fields = { ReconKey: reconKey };
        if (player) {
          fields.Player = player;
          fields.PWHash = core.reconnectProof(seed, sessionId);
        }
        send("Reconnect", fields);
        // The server forgets what it queued while the connection was down: ask for the lists.
        send("RefreshLists", {});
        reconnectDelay = 0;
        setState("open", "");
      } else {
        var language = parseInt(params.language, 10) || 0;
        send("Session", { PC: computerId(), Version: VERSION, Language: language, SitePassword: str(params.sitePassword) });
      }
    };
    ws.onmessage = function (event) {
      if (ws === socket) receive(event.data);
    };
    ws.onclose = function (event) {
      if (ws !== socket) return;
      socket = null;
      closed(event.code);
    };
  }

  function closed(code) {
    if (code >= 4000 && code <= 4003) {
      setState("closed", closeText(code));
      return;
    }
    if (killed) {
      setState("closed", killed === true ? str(params.connectError) : killed);
      return;
    }
    if (loggingOut) {
      connect();
      if (params.logoutLink) window.location.href = params.logoutLink;
      return;
    }
    if (!sessionId) {
      setState("closed", closeText(code));
      return;
    }
    // A dropped connection: take the session over on a new one, waiting a little longer each time.
    reconnectDelay = Math.min(reconnectDelay ? reconnectDelay * 2 : 500, 10000);
    setState("reconnecting", str(params.connectMsg));
    reconnectTimer = setTimeout(function () {
      reconnectTimer = null;
      open(true);
    }, reconnectDelay);
  }

  // ------------------------------------------------------------------ packets
  var handlers = {};

  function receive(data) {
    var packet = core.parsePacket(data);
    if (!packet) return;
    var handler = handlers[packet.Command];
    if (handler) handler(packet);
  }

  handlers.Session = function (p) {
    session = p;
    sessionId = str(p.ID);
    reconKey = str(p.ReconKey);
    applySession();
    setState("open", "");
    autoLogin();
    if (loginAfter && !params.loginName) showLogin(loginAfter, "");
    loginAfter = "";
  };

  handlers.Language = function (p) {
    texts = {};
    Object.keys(p).forEach(function (key) {
      if (key !== "Command" && typeof p[key] === "string") texts[key] = p[key];
    });
    // The language's own font (a style property: a value the browser cannot read is ignored).
    if (str(p.FontFamily).trim()) document.getElementById("client_div").style.fontFamily = str(p.FontFamily);
    applyTexts();
  };

  handlers.Message = function (p) {
    if (yes(p.Disconnect) && resume) {
      abandonResume();
      return;
    }
    if (yes(p.Disconnect)) {
      // The server ends this session: show why, in one dialog however many notices come, and do not
      // come back by ourselves.
      killed = str(p.Text) || true;
      Object.keys(openDialogs).forEach(function (name) { if (name !== "disconnect") closeDialog(name); });
      if (openDialogs.disconnect) openDialogs.disconnect.body.textContent = "";
      var d = openDialogs.disconnect || openDialog("disconnect", T("DialogMessage"), null);
      d.body.appendChild(markupNode(p.Text));
      return;
    }
    if (killed) return;
    var top = topDialog();
    if (str(p.Table)) {
      // A refusal at a table (a buy-in, added chips, a seat): over the table's window; a seat short
      // of chips has its Add Chips control marked.
      showMessage(str(p.Title), p.Text);
      var at = tableOf(p);
      if (at && isSeated(at)) markAddChips(at);
      return;
    }
    if (top && (top.name === "login" || top.name === "newaccount")) {
      top.showError("");
      top.showInfo(str(p.Text));
    } else {
      showMessage(str(p.Title), p.Text);
    }
    if (player) send("Balance", {}); // a transfer or a reset may have changed the balance
  };

  handlers.Ping = function (p) {
    if (yes(p.Pong)) send("Pong", {});
  };

  handlers.LoginSalt = function (p) {
    if (!pendingLogin) return;
    var next = core.storedHash(pendingLogin.password, core.randomHex(4, randomByte));
    pendingLogin.seed = next;
    send("Login", { Player: pendingLogin.player, Hash: core.loginHash(pendingLogin.password, str(p.Salt)),
      NextHash: next, ValCode: pendingLogin.valCode });
  };

  handlers.Login = function (p) {
    if (str(p.Status) !== "Ok") {
      var login = pendingLogin;
      pendingLogin = null;
      // Sites that log players in from their own pages send them back there.
      if (yes(p.Redirect) && params.loginErrorLink) {
        window.location.href = params.loginErrorLink;
      } else if (openDialogs.newaccount) {
        openDialogs.newaccount.showError(str(p.Text));
      } else if (openDialogs.login) {
        openDialogs.login.showError(str(p.Text));
      } else {
        showLogin(login ? login.player : "", str(p.Text));
      }
      return;
    }
    seed = pendingLogin ? pendingLogin.seed : seed;
    pendingLogin = null;
    applyLogin(p);
    playSound("login");
    send("Balance", {});
  };

  // The page is the player's: the "Login" packet's account (kept over a reload too).
  function applyLogin(p) {
    player = str(p.Player);
    account = p;
    perms = core.permissionSet(p.Permissions);
    closeDialog("login");
    document.getElementById("lobby").setAttribute("data-login", "in");
    $("#login_button").text(T("LobbyMenuAccountLogout"));
    $("#lobby_chat_input").prop("disabled", state !== "open");
    renderPlayerCard();
  }

  handlers.PlayerSettings = function (p) {
    clientSettings = p.Settings && typeof p.Settings === "object" && !Array.isArray(p.Settings) ? p.Settings : {};
    applyDisplaySettings();
  };

  handlers.PlayerNotes = function (p) {
    notesPacket = p;
    notes = core.parseNotes(p);
    renderLogins();
  };

  // A seat taken or left moved money between the account and the table: the balance follows.
  handlers.TablesSitting = function (p) {
    var before = tablesSitting.map(str);
    tablesSitting = Array.isArray(p.Tables) ? p.Tables : [];
    var now = tablesSitting.map(str);
    Object.keys(tables).forEach(function (k) {
      var t = tables[k];
      if (t.type !== "R") return;
      var sitting = now.indexOf("R" + t.name) >= 0;
      if (sitting) t.leaving = false;
      if (before.indexOf("R" + t.name) < 0) return;
      // The table let the seat go while the player sat out: told at the table, with his chips' way,
      // once the table's state follows (a table that closes pays its seats the same way, and says so).
      var seat = isSeated(t);
      t.lost = core.lostSeat(seat ? t.state.Seats[seat - 1] : null, sitting, t.leaving);
    });
    if (player) send("Balance", {});
    renderLobbyActions();
    keepIfHidden();
  };
  // Unregistrations the player asked for, until his page has told him: "asked", then "gone" once his
  // registrations no longer hold the tournament (the server drops it after the refund is stored) and
  // the balance is asked for; the balance's answer comes after any seat the tournament's start gave
  // him, so a start is not taken for an unregistration.
  var unregistering = {};

  function unregistered() {
    Object.keys(unregistering).forEach(function (id) {
      if (unregistering[id] !== "gone") return;
      delete unregistering[id];
      if (!isPlaying(id)) showMessage("", T("TrnyUnregistered", id));
    });
  }

  handlers.TablesWaiting = function (p) {
    tablesWaiting = Array.isArray(p.Tables) ? p.Tables : [];
    var gone = Object.keys(unregistering).filter(function (id) { return unregistering[id] === "asked" && !isRegistered(id); });
    gone.forEach(function (id) { unregistering[id] = "gone"; });
    if (gone.length) send("Balance", {});
    Object.keys(tables).forEach(function (k) { renderWaitButton(tables[k]); });
    renderLobbyActions();
    renderTrnyCard();
  };

  handlers.RingGameLobby = function (p) {
    ring.apply(p, perms);
    renderGames();
  };
  handlers.TournamentLobby = function (p) {
    tournaments.apply(p, perms);
    renderGames();
    tourneyRowChanged();
    renderTrnyCard();
  };
  handlers.Permissions = function (p) {
    perms = core.permissionSet(p.Perms);
  };

  handlers.Logins = function (p) {
    if (logins.apply(p)) send("Logins", {});
    renderLogins();
  };

  handlers.LobbyChat = function (p) {
    addChatLine(p);
  };

  handlers.News = function (p) {
    showHtml("news", T("NewsTitle"), p.Text);
  };
  handlers.FAQ = function (p) {
    showHtml("faq", T("FAQTitle"), p.Text);
  };

  handlers.ValidateAccount = function () {
    var created = pendingAccount;
    pendingAccount = null;
    closeDialog("newaccount");
    closeDialog("changeaccount");
    if (!created) return;
    // A new account logs in at once, unless its validation code must come from its mail first.
    if (session && yes(session.ValidateEmails)) {
      var d = showLogin(created.player, "", created.password);
      if (d.fields.valcode) d.fields.valcode.focus();
    } else {
      login(created.player, created.password, "", true);
    }
  };

  handlers.LogoutRequest = function (p) {
    if (str(p.Message) === "Ok") {
      logout();
      return;
    }
    openDialog("logout", T("LobbyMenuAccountLogout"), function (d) {
      d.body.appendChild(markupNode(p.Message));
    }, [{ text: T("DialogOK"), primary: true, action: logout }, { text: T("DialogCancel") }]);
  };

  handlers.Balance = function (p) {
    account.balance = p;
    renderPlayerCard();
    var d = openDialogs.balance;
    if (d) fillBalance(d, p);
    unregistered();
  };

  handlers.Transfer = function (p) {
    var fields = { Action: "Finish", Recipient: str(p.Recipient), Amount: str(p.Amount), Primary: str(p.Primary) || "Yes" };
    openDialog("transferconfirm", T("DialogConfirm"), function (d) {
      d.body.appendChild(markupNode(p.Message));
    }, [{ text: T("DialogOK"), primary: true, id: "ok", action: function () { send("Transfer", fields); } },
      { text: T("DialogCancel") }]);
  };

  handlers.Transactions = function (p) {
    var d = openDialogs.transactions;
    if (d) fillTransactions(d, p);
  };

  // After a reconnect the server forgot which tables this page shows: open them again. A page that
  // took its kept session over opens the windows the page before it had.
  handlers.RefreshTables = function () {
    Object.keys(tables).forEach(function (k) {
      var t = tables[k];
      send("OpenTable", { Table: t.name, Type: t.type, Password: t.password });
    });
    if (!resume) return;
    var kept = resume;
    resume = null;
    reopening = { keys: {}, shown: kept.shown };
    kept.tables.forEach(function (t) {
      var key = core.tableKey(t.name, t.type);
      reopening.keys[key] = true;
      if (!t.byServer) pendingOpens[key] = true;
      pendingPasswords[key] = t.password;
      send("OpenTable", { Table: t.name, Type: t.type, Password: t.password });
    });
    send("Balance", {});
    renderLobbyActions();
  };

  // Hole cards and the hand helper of a table, kept unmasked for the table view.
  handlers.ECards = function (p) {
    var cards = core.unmaskCards(seed, str(p.Salt), [p.Card1, p.Card2, p.Card3, p.Card4, p.Card5, p.Card6]);
    var key = str(p.Type) + str(p.Table);
    lastHand[key] = lastHand[key] || {};
    lastHand[key].cards = cards;
    lastHand[key].hand = str(p.Hand);
    lastHand[key].show = yes(p.Show);
    var t = tableOf(p);
    if (t) renderTable(t);
  };
  handlers.HandHelper = function (p) {
    var key = str(p.Type) + str(p.Table);
    lastHand[key] = lastHand[key] || {};
    lastHand[key].high = core.unmaskRank(seed, str(p.HSalt), str(p.HRank));
    lastHand[key].low = core.unmaskRank(seed, str(p.LSalt), str(p.LRank));
    lastHand[key].sixPlus = yes(p.SixPlus);
    var t = tableOf(p);
    if (t) renderHandHelper(t);
  };

  // ------------------------------------------------------------------ table windows
  // One window per open table, over the lobby; one shows at a time and the lobby's strip of open
  // tables brings the others back. Everything a table shows comes from its packets: "OpenTable"
  // makes the window, "Table" draws the seats, the rest fill their own places. Cards, bets, pots
  // and the action buttons have their places here already; the hand's packets fill them.
  var tables = {}; // tableKey -> window record
  var shownTable = "";

  function tableOf(p) {
    return tables[core.tableKey(p.Table, p.Type)] || null;
  }

  function isSeated(t) {
    if (!player || !t.state) return 0;
    for (var i = 0; i < t.state.Seats.length; i++) {
      if (t.state.Seats[i].Player.toLowerCase() === player.toLowerCase()) return i + 1;
    }
    return 0;
  }

  // A sprite cell as a background: the image is `cells` wide and `rows` high in cells of w x h.
  function sprite(node, image, col, row, cols, rows, w, h) {
    node.style.backgroundImage = "url(\"" + imageUrl(image) + "\")";
    node.style.backgroundSize = cols * w + "px " + rows * h + "px";
    node.style.backgroundPosition = -col * w + "px " + -row * h + "px";
    node.style.width = w + "px";
    node.style.height = h + "px";
  }

  function cardNode(code, w, h) {
    var node = el("span", "ch-playcard");
    var cell = core.cardCell(code);
    // No card: the deck's own empty card place.
    sprite(node, "Cards1", cell ? cell.col : 2, cell ? cell.row : 4, 13, 5, w, h);
    if (!cell) node.classList.add("ch-playcard-empty");
    node.setAttribute("data-card", core.cardName(code) || (cell ? "back" : ""));
    return node;
  }

  // A stack of chips for an amount: at most six chips of 20 pixels (four of 16 when compact), so that
  // a bet's height is known to the layout.
  function chipsNode(amount, compact) {
    var box = el("span", "ch-chips");
    var size = compact ? 16 : 20, most = compact ? 4 : 6;
    box.style.width = size + "px";
    box.style.height = size + 3 * (most - 1) + "px";
    core.chipStack(amount, most).reverse().forEach(function (k, i) {
      var chip = el("span", "ch-chip");
      sprite(chip, "Chips", k, 0, 20, 1, size, size);
      chip.style.bottom = i * 3 + "px";
      box.appendChild(chip);
    });
    return box;
  }

  function makeTableWindow(p) {
    var key = core.tableKey(p.Table, p.Type);
    var win = el("div", "ch-table-window");
    win.setAttribute("data-table", str(p.Table));
    win.setAttribute("data-type", str(p.Type));
    win.setAttribute("data-layout", "desk");
    var head = el("div", "ch-table-head");
    var back = el("button", "ch-button ch-button-quiet ch-table-lobby", T("LobbyCaptionTitle"));
    back.type = "button";
    back.addEventListener("click", function () { showTable(""); });
    head.appendChild(back);
    var title = el("div", "ch-table-title");
    title.appendChild(el("span", "ch-table-name", str(p.Table)));
    title.appendChild(el("span", "ch-table-banner", ""));
    head.appendChild(title);
    head.appendChild(el("span", "ch-table-hand", ""));
    // The other open tables, one tab each: a click brings one forward.
    head.appendChild(el("div", "ch-table-tabs"));
    // On a small screen the chat and history panel opens over the table from here.
    var chat = el("button", "ch-button ch-button-quiet ch-table-chat-switch", T("ChatPanel"));
    chat.type = "button";
    chat.setAttribute("aria-pressed", "false");
    chat.addEventListener("click", function () {
      var on = win.getAttribute("data-log-open") !== "yes";
      win.setAttribute("data-log-open", on ? "yes" : "no");
      chat.setAttribute("aria-pressed", on ? "true" : "false");
    });
    head.appendChild(chat);
    var replay = el("button", "ch-button ch-button-quiet ch-table-replay", T("TableMenuReplay"));
    replay.type = "button";
    replay.disabled = true;
    replay.addEventListener("click", function () { showReplay(tables[key]); });
    head.appendChild(replay);
    head.appendChild(soundSwitch());
    var info = el("button", "ch-button ch-button-quiet ch-table-info", T("LobbyButtonRingInfo"));
    info.type = "button";
    info.addEventListener("click", function () { showTableInfo(tables[key]); });
    head.appendChild(info);
    var close = el("button", "ch-table-close");
    close.type = "button";
    close.title = T("TableMenuLeaveTable");
    close.setAttribute("aria-label", T("TableMenuLeaveTable"));
    close.addEventListener("click", function () { closeTableAsked(tables[key]); });
    head.appendChild(close);
    win.appendChild(head);

    var stage = el("div", "ch-table-stage");
    var felt = el("div", "ch-felt");
    var graphic = /^[A-Za-z0-9_.-]{1,64}$/.test(str(p.Graphic)) ? str(p.Graphic) : "";
    if (graphic) {
      var img = el("img", "ch-felt-image");
      img.alt = "";
      img.src = "Image?Name=" + graphic;
      felt.appendChild(img);
    } else {
      felt.classList.add("ch-felt-plain");
    }
    stage.appendChild(felt);
    // The middle of the table: the total above the board, the collected pots below it. They lie on
    // the stage, not on the felt, so that the layout can keep every seat clear of them.
    var middle = el("div", "ch-middle");
    var pot = el("div", "ch-pot");
    pot.appendChild(el("span", "ch-pot-total", ""));
    middle.appendChild(pot);
    var board = el("div", "ch-board");
    for (var b = 1; b <= 5; b++) {
      var place = cardNode(0, 40, 56);
      place.setAttribute("data-board", String(b));
      board.appendChild(place);
    }
    middle.appendChild(board);
    middle.appendChild(el("div", "ch-pots"));
    stage.appendChild(middle);
    stage.appendChild(el("div", "ch-straddle-live", T("PlayerActionStraddle")));
    stage.appendChild(el("div", "ch-cap-banner"));
    win.appendChild(stage);

    var foot = el("div", "ch-table-foot");
    foot.appendChild(makeTableLog(key, p));
    var status = el("div", "ch-table-status");
    status.appendChild(el("div", "ch-table-message", ""));
    status.appendChild(el("div", "ch-hand-helper", ""));
    // A watcher's way onto a full table: its waiting list.
    var wait = el("button", "ch-button ch-button-quiet ch-table-wait", "");
    wait.type = "button";
    wait.addEventListener("click", function () { toggleWaiting(str(p.Table)); });
    status.appendChild(wait);
    foot.appendChild(status);
    var controls = el("div", "ch-table-controls ch-flow");
    function control(action, textKey, handler) {
      var button = el("button", "ch-button ch-button-quiet", T(textKey));
      button.type = "button";
      button.setAttribute("data-action", action);
      button.addEventListener("click", function () { handler(tables[key]); });
      controls.appendChild(button);
      return button;
    }
    control("leave", "TableMenuLeaveSeat", leaveSeat);
    // The chips icon the server's messages speak of.
    var add = control("addchips", "TableButtonAddChips", function (t) {
      if (t.type === "T") askRebuy(t);
      else showAddChips(t);
    });
    var icon = el("span", "ch-chips-icon");
    sprite(icon, "Chips", 6, 0, 20, 1, 16, 16);
    add.insertBefore(icon, add.firstChild);
    // The seat's standing wishes: each box tells the table at once and stays as ticked.
    function check(action, textKey, changed) {
      var label = el("label", "ch-table-check");
      var box = el("input", "ch-check");
      box.type = "checkbox";
      box.setAttribute("data-action", action);
      box.addEventListener("change", function () { changed(box.checked ? "Yes" : "No"); });
      label.appendChild(box);
      label.appendChild(el("span", "", T(textKey)));
      controls.appendChild(label);
      return label;
    }
    check("sitout", "TableCaptionAwayHand", function (v) {
      send("SitOut", { Table: str(p.Table), Type: str(p.Type), Box: "SitHand", Checked: v });
    });
    check("sitoutblind", "TableCaptionAwayBlind", function (v) {
      send("SitOut", { Table: str(p.Table), Type: str(p.Type), Box: "SitBlind", Checked: v });
    });
    check("straddle", "TableCaptionStraddle", function (v) {
      send("Straddle", { Table: str(p.Table), Type: str(p.Type), Checked: v });
    });
    check("runtwice", "TableCaptionRunTwice", function (v) {
      tables[key].twiceWish = v === "Yes";
      send("RunItTwice", { Table: str(p.Table), Type: str(p.Type), Checked: v });
    });
    foot.appendChild(controls);
    // The hand's action buttons and bet controls: empty until the hand flow sends "Buttons".
    var area = el("div", "ch-action-area");
    var betRow = el("div", "ch-bet-controls");
    betRow.appendChild(el("div", "ch-quick-amounts"));
    var slider = el("input", "ch-bet-slider");
    slider.type = "range";
    slider.min = "0";
    slider.step = "1";
    slider.setAttribute("aria-label", T("TableButtonRaise", ""));
    slider.addEventListener("input", function () { sliderMoved(tables[key]); });
    betRow.appendChild(slider);
    var amount = el("input", "ch-bet-input");
    amount.type = "text";
    amount.inputMode = "decimal";
    amount.maxLength = 16;
    amount.setAttribute("aria-label", T("TableButtonBet", ""));
    amount.addEventListener("input", function () { amountTyped(tables[key]); });
    // Left, the field shows a typed amount as it goes out: rounded to the chip, inside the range.
    amount.addEventListener("blur", function () {
      var t = tables[key];
      if (t && t.bounds && amount.value.trim() && !amount.classList.contains("ch-input-bad")) amount.value = core.amountText(t.amount);
    });
    amount.addEventListener("keydown", function (e) {
      if (e.key === "Enter") {
        var raise = tables[key].win.querySelector(".ch-action-button[data-name=Raise], .ch-action-button[data-name=Bet]");
        if (raise) raise.click();
      }
    });
    betRow.appendChild(amount);
    area.appendChild(betRow);
    area.appendChild(el("div", "ch-question"));
    area.appendChild(el("div", "ch-action-buttons"));
    area.appendChild(el("div", "ch-preactions"));
    foot.appendChild(area);
    win.appendChild(foot);
    document.getElementById("table_windows").appendChild(win);
    stage.appendChild(el("div", "ch-question ch-choice"));
    var record = { key: key, name: str(p.Table), type: str(p.Type), open: p, win: win, felt: felt, stage: stage, state: null, info: null,
      stats: null, password: "", primary: str(p.Primary) !== "No", showSitOut: true, game: str(p.Game),
      buttons: null, bounds: null, amount: 0, nextCall: null, pre: null, clock: null, handNo: "", cap: "",
      straddleOk: yes(p.Straddle), choice: null, replays: [], level: 0, levelLeft: 0, levelAt: 0, paused: false,
      openBreak: yes(p.OnBreak), middle: "", stakes: "", obsStats: null, chopCaption: "", endBreak: "", addOnOffered: false,
      showStats: false, byServer: false };
    if (record.type === "T") {
      win.classList.add("ch-table-tourney");
      makeTourneyParts(record);
    }
    return record;
  }

  handlers.OpenTable = function (p) {
    var key = core.tableKey(p.Table, p.Type);
    if (!str(p.Table)) return;
    var t = tables[key];
    var fresh = !t;
    if (t) {
      // The same window again (a reconnect's refresh): it keeps its place.
      t.open = p;
      t.primary = str(p.Primary) !== "No";
      t.straddleOk = yes(p.Straddle);
    } else {
      t = tables[key] = makeTableWindow(p);
      var pending = pendingPasswords[key];
      if (pending !== undefined) t.password = pending;
      t.byServer = !pendingOpens[key];
      if (t.type === "T" && t.byServer) tourneySeated(key);
    }
    delete pendingPasswords[key];
    delete pendingOpens[key];
    if (t.type === "T") {
      t.openBreak = yes(p.OnBreak);
      tourneyTick();
    }
    var on = core.safeColor(p.OnColor);
    t.win.style.setProperty("--ch-table-text", on || "#f5efe0");
    // A window opened again after a reload shows only when it was the one shown.
    var again = reopening && reopening.keys[key];
    if (again) {
      delete reopening.keys[key];
      if (reopening.shown === key) showTable(key);
      else renderOpenTables();
      if (!Object.keys(reopening.keys).length) reopening = null;
    } else if (fresh) {
      showTable(key);
    } else {
      renderOpenTables();
    }
    keepIfHidden();
  };

  handlers.Table = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.state = core.parseTable(p);
    if (t.state.Game) t.game = t.state.Game;
    else t.state.Game = t.game;
    // A table that goes offline says so with its last state: no seat can be taken there.
    t.closed = yes(p.Closed);
    t.win.setAttribute("data-closed", t.closed ? "yes" : "no");
    if (t.closed) t.win.querySelector(".ch-table-message").textContent = T("MessageTableClosed");
    renderTable(t);
    var lost = t.lost;
    t.lost = null;
    if (lost && !t.closed && !isSeated(t)) {
      if (t.key !== shownTable) showTable(t.key);
      showMessage(T("DialogMessage"), lost.chips > 0 ? T("SeatLost", t.name, tableMoney(t, lost.chips)) : T("SeatLostNoChips", t.name));
    }
  };

  handlers.TableBanners = function (p) {
    var t = tableOf(p);
    if (!t) return;
    var parts = [str(p.Left), str(p.Middle), str(p.Right)].filter(function (x) { return x.trim() !== ""; });
    t.win.querySelector(".ch-table-banner").textContent = parts.join("  ·  ");
    t.middle = str(p.Middle).trim();
    t.stakes = str(p.Right).trim();
    renderTourney(t);
  };

  handlers.TableMessage = function (p) {
    var t = tableOf(p);
    if (t) t.win.querySelector(".ch-table-message").textContent = str(p.Text);
  };

  handlers.TableHeader = function (p) {
    var t = tableOf(p);
    if (t) t.win.querySelector(".ch-table-hand").textContent = str(p.Hand) ? T("TableMenuHeaderHand") + " #" + str(p.Hand) : "";
  };

  handlers.TableInfo = function (p) {
    var lines = Array.isArray(p.Line) ? p.Line.slice(0, 200).map(str) : [];
    var info = { desc: str(p.Desc), lines: lines };
    var t = tableOf(p);
    if (t && str(p.Target) !== "Lobby") {
      t.info = info;
      return;
    }
    var at = str(p.Type) === "T" ? core.tourneyTable(p.Table) : null;
    if (at) showTourneyInfo(at.id, info);
    else showInfoLines(str(p.Table), info, null);
  };

  handlers.PlayerStats = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.stats = Array.isArray(p.Line) ? p.Line.slice(0, 50).map(str) : [];
    t.statsAt = Date.now();
    renderTourney(t);
  };

  // The hand's packets that move bets, pots, cards and boards: core.applyHand keeps the state,
  // the page draws it again.
  ["Dealer", "Bet", "Total", "BetCollection", "PotRake", "PotAward", "Deal", "Cards", "Street", "PreFlop", "Flop", "Turn", "River",
    "HotSeat"].forEach(function (command) {
    handlers[command] = function (p) {
      var t = tableOf(p);
      if (!t || !t.state) return;
      core.applyHand(t.state, p);
      handExtras(t, p);
      renderTable(t);
    };
  });

  function handExtras(t, p) {
    var shown = shownTable === t.key;
    switch (p.Command) {
      case "Deal":
        t.pre = null;
        t.nextCall = null;
        t.clock = null;
        if (shown) playSound("card");
        break;
      case "Flop":
      case "Turn":
      case "River":
        if (shown) playSound("card");
        break;
      case "BetCollection":
        if (shown) playSound("bet");
        break;
      case "PotAward":
        if (shown) playSound("pot");
        break;
      case "HotSeat":
        if (!t.clock || t.clock.seat !== t.state.Turn) t.clock = null;
        if (t.state.Turn !== isSeated(t)) renderActions(t);
        break;
    }
  }

  // The acting seat's clock: "TimeLeft" gives the seconds left (the table sends it as the turn's
  // clock starts, at the warning, after a reconnect, and with the time bank); the page counts down
  // and draws a ring that empties over the turn. A clock that comes back longer than what was left
  // is the time bank: the ring starts again in the bank's colour. Time 0 ends it.
  handlers.TimeLeft = function (p) {
    var t = tableOf(p);
    if (!t || !t.state) return;
    var seat = parseInt(p.Seat, 10), time = Math.min(Math.max(parseInt(p.Time, 10) || 0, 0), 3600);
    var now = Date.now(), old = t.clock;
    if (!(seat >= 1 && seat <= t.state.Count && time > 0)) {
      t.clock = null;
    } else {
      var left = old && old.seat === seat ? Math.max(0, (old.end - now) / 1000) : 0;
      var bank = !!(old && old.seat === seat && (old.bank || time > left + 1.5));
      var total = old && old.seat === seat && !(bank && !old.bank) ? Math.max(old.total, time) : time;
      t.clock = { seat: seat, end: now + time * 1000, total: total, bank: bank };
    }
    if (t.clock && yes(p.Beep) && seat === isSeated(t)) playSound("beep");
    renderTable(t);
    tickClocks();
  };

  var clockTimer = null;
  var RING = 2 * Math.PI * 26; // the ring's circumference (radius 26 in its 60 x 60 box)
  function drawClock(t) {
    var node = t.stage.querySelector(".ch-seat[data-seat=\"" + (t.clock ? t.clock.seat : 0) + "\"]");
    if (!t.clock || !node) return false;
    var left = Math.max(0, (t.clock.end - Date.now()) / 1000);
    var shown = Math.ceil(left);
    var label = node.querySelector(".ch-seat-clock");
    var ring = node.querySelector(".ch-ring-left");
    if (label) {
      label.textContent = String(shown);
      label.classList.toggle("ch-seat-clock-low", shown <= 5);
    }
    if (ring) {
      ring.setAttribute("stroke-dashoffset", String(RING * (1 - Math.min(1, left / (t.clock.total || 1)))));
      node.setAttribute("data-clock", t.clock.bank ? "bank" : shown <= 5 ? "low" : left <= t.clock.total / 2 ? "half" : "full");
    }
    return left > 0;
  }
  function tickClocks() {
    var running = false;
    Object.keys(tables).forEach(function (k) {
      if (drawClock(tables[k])) running = true;
    });
    clearTimeout(clockTimer);
    if (running) clockTimer = setTimeout(tickClocks, 200);
  }

  handlers.TableCapBanner = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.cap = str(p.Cap).slice(0, 40);
    var banner = t.win.querySelector(".ch-cap-banner");
    banner.textContent = t.cap ? T("CapBanner", t.cap) : "";
    banner.style.display = t.cap ? "block" : "none";
  };

  // The player's turn: the buttons offered and the bet range. A ticked pre-action box answers at once.
  handlers.Buttons = function (p) {
    var t = tableOf(p);
    if (!t) return;
    var names = [p.Button1, p.Button2, p.Button3, p.Button4].map(str);
    if (!names.some(Boolean)) {
      t.buttons = null;
      renderActions(t);
      return;
    }
    // The same turn asked again (the time bank offered at the warning) keeps the amount chosen so far.
    var kept = t.buttons && t.bounds ? core.keptAmount(t.amount, core.betBounds(p)) : null;
    t.buttons = p;
    t.bounds = core.betBounds(p);
    t.amount = kept !== null ? kept : t.bounds.min;
    // The player's turn comes first: a replay being watched steps aside.
    if (str(p.Button1) === "Fold" || str(p.Button1) === "Bring") closeDialog("replay");
    var auto = core.preAction(t.pre, p);
    t.pre = null;
    t.nextCall = null;
    if (auto) {
      clickButton(t, auto, 0);
      return;
    }
    renderActions(t);
    renderOpenTables();
    // Heard at any open table: the tabs show which one asks.
    if (isSeated(t)) playSound("beep");
  };

  handlers.Clear = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.buttons = null;
    renderActions(t);
    renderOpenTables();
  };

  // What the player would have to call at his next turn: the pre-action boxes.
  handlers.NextMove = function (p) {
    var t = tableOf(p);
    if (!t) return;
    var call = Math.max(0, Number(p.Call) || 0);
    if (t.pre && t.pre.box === "call" && t.pre.call !== call) t.pre = null;
    t.nextCall = call;
    renderActions(t);
  };

  handlers.FoldCards = function (p) {
    var t = tableOf(p);
    var key = core.tableKey(p.Table, p.Type);
    if (lastHand[key]) lastHand[key] = {};
    if (!t) return;
    t.pre = null;
    t.nextCall = null;
    renderTable(t);
    renderHandHelper(t);
    renderActions(t);
  };

  handlers.TableGame = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.game = str(p.Game);
    if (t.state) t.state.Game = t.game;
    t.straddleOk = yes(p.Straddle);
    renderTable(t);
  };

  handlers.Chat = function (p) {
    var t = tableOf(p);
    if (!t) return;
    addTableLine(t, "chat", p);
    tourneyFinish(t, p);
  };

  handlers.History = function (p) {
    var t = tableOf(p);
    if (!t) return;
    (Array.isArray(p.Text) ? p.Text.slice(0, 200) : []).forEach(function (line) {
      addTableLine(t, "history", { Text: str(line), Hand: str(p.Hand) });
    });
  };

  handlers.SuspendChat = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.win.querySelector(".ch-table-log input").disabled = yes(p.Suspend);
  };

  // The hands played while the window was open, newest last, for the replay viewer.
  handlers.Replay = function (p) {
    var t = tableOf(p);
    if (!t || !p.Data || typeof p.Data !== "object") return;
    var hand = core.parseReplay(p.Data);
    if (!hand.Seats.length) return;
    t.replays.push(hand);
    var dropped = t.replays.length > 20;
    if (dropped) t.replays.shift();
    t.win.querySelector(".ch-table-replay").disabled = false;
    // An open viewer stays on the hand it shows; its buttons now reach the new one.
    var open = openDialogs.replay;
    if (open && open.table === t.key) open.refresh(dropped);
  };

  // The straddle box as the table keeps it, and a straddle live in this hand.
  handlers.Straddle = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.win.querySelector("[data-action=straddle]").checked = yes(p.Check);
  };

  handlers.StraddleLive = function (p) {
    var t = tableOf(p);
    if (!t || !t.state) return;
    t.state.StraddleLive = yes(p.Live);
    renderTable(t);
  };

  // Who has run it twice ticked: a mark on each such seat.
  handlers.RunItTwice = function (p) {
    var t = tableOf(p);
    if (!t || !t.state) return;
    core.runTwiceSeats(p.Seats, t.state.Count).forEach(function (on, i) { t.state.Seats[i].Twice = on; });
    var mine = isSeated(t);
    if (mine) t.twiceWish = t.state.Seats[mine - 1].Twice;
    renderTable(t);
  };

  // The chooser of a dealer's-choice table picks the next game; an empty list ends the question
  // (answered, or the table's time ran out and it plays the preselected game).
  handlers.MixedChoice = function (p) {
    var t = tableOf({ Table: p.Table, Type: "R" });
    if (!t) return;
    var choice = core.mixedChoice(p);
    t.choice = choice.open ? choice : null;
    if (choice.open) playSound("beep");
    renderQuestion(t);
    renderOpenTables();
  };

  // A seat's action: its chips after it, and the action's words on the seat for Time ms (added
  // chips come this way too).
  handlers.ActionChips = function (p) {
    var t = tableOf(p);
    var seat = parseInt(p.Seat, 10);
    if (!t || !t.state || !(seat >= 1 && seat <= t.state.Count)) return;
    var s = t.state.Seats[seat - 1];
    var before = s.Chips;
    s.Chips = core.parseTable({ Seats: 2, Chips: [p.Chips] }).Seats[0].Chips;
    var sound = str(p.Sound).toLowerCase();
    if ((sound === "bet" || sound === "check") && shownTable === t.key) playSound(sound);
    if (seat === isSeated(t) && s.Chips > before) send("Balance", {}); // chips added from the account
    s.Shown = str(p.Action1);
    renderTable(t);
    var time = Math.min(Math.max(parseInt(p.Time, 10) || 0, 0), 10000);
    clearTimeout(s.shownTimer);
    s.shownTimer = setTimeout(function () {
      s.Shown = str(p.Action2);
      renderTable(t);
    }, time);
  };

  // A reservation comes without a new "Table": the seat shows the name until the buy-in.
  handlers.Reserve = function (p) {
    var t = tableOf(p);
    var seat = parseInt(p.Seat, 10);
    if (!t || !t.state || !(seat >= 1 && seat <= t.state.Count) || !str(p.Player)) return;
    var s = t.state.Seats[seat - 1];
    s.Player = str(p.Player);
    s.Empty = false;
    s.Chips = 0;
    s.Bet = 0;
    s.Action = RESERVED_ACTION;
    renderTable(t);
  };

  handlers.SitOut = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.showSitOut = yes(p.Show);
    renderTable(t);
  };

  handlers.BadPassword = function (p) {
    var key = core.tableKey(p.Table, p.Type);
    var local = yes(p.Local);
    askPassword(str(p.Table), function (password) {
      var t = tables[key];
      if (local && t) {
        t.password = password;
        if (t.wantSeat) send("RequestSeat", { Table: t.name, Type: t.type, Password: password, Seat: String(t.wantSeat) });
      } else {
        pendingPasswords[key] = password;
        send("OpenTable", { Table: str(p.Table), Type: str(p.Type), Password: password });
      }
    }, true);
  };

  var pendingPasswords = {};
  // The default buy-in of each cash table the player was invited to ({table: amount}), which only the
  // invitation tells; kept with the session over a reload.
  var buyInDefaults = {};

  handlers.Invite = function (p) {
    var t = tableOf({ Table: p.Table, Type: "R" });
    // The table's default buy-in, for the chips added later (a rathole's range has none of its own).
    if (!yes(p.Rathole)) buyInDefaults[str(p.Table)] = Number(p.DefBuyIn) || 0;
    showBuyIn(str(p.Table), core.buyInRange(p), t);
  };

  function askPassword(table, done, wrong) {
    openDialog("password", T("PasswordTitle"), function (d) {
      field(d, "password", T("PasswordPrompt", table), "password", "", { maxLength: 100 });
      if (wrong) d.showError(T("PasswordBad", table));
    }, [{ text: T("DialogOK"), primary: true, id: "ok", action: function (d) { done(value(d, "password")); } },
      { text: T("DialogCancel") }]);
  }

  // The table window that shows (key), or the lobby ("").
  function showTable(key) {
    shownTable = tables[key] ? key : "";
    Object.keys(tables).forEach(function (k) {
      tables[k].win.style.display = k === shownTable ? "block" : "none";
    });
    document.getElementById("table_windows").style.display = shownTable ? "block" : "none";
    document.getElementById("lobby").setAttribute("data-view", shownTable ? "table" : "lobby");
    updateInert();
    if (shownTable) layoutTable(tables[shownTable]);
    renderOpenTables();
  }

  // The open tables: a strip in the lobby, and tabs in each table window's head. A table that
  // waits for the player (his turn, a question) and is not the one shown is marked.
  function wantsPlayer(t) {
    return !!(t.buttons || t.choice);
  }

  function renderOpenTables() {
    var keys = Object.keys(tables);
    var strip = document.getElementById("open_tables");
    function tab(k, cls) {
      var t = tables[k];
      var b = el("button", cls + (isSeated(t) ? " ch-open-seated" : "") + (wantsPlayer(t) && k !== shownTable ? " ch-open-wants" : "") +
        (k === shownTable ? " ch-open-shown" : ""), t.name);
      b.type = "button";
      b.setAttribute("data-key", k);
      b.addEventListener("click", function () { showTable(k); });
      return b;
    }
    if (strip) {
      strip.textContent = "";
      keys.forEach(function (k) { strip.appendChild(tab(k, "ch-open-table")); });
    }
    keys.forEach(function (k) {
      var row = tables[k].win.querySelector(".ch-table-tabs");
      var drawn = keys.length > 1 ? keys.map(function (o) {
        return o + (o === k ? "*" : "") + (wantsPlayer(tables[o]) ? "!" : "") + (isSeated(tables[o]) ? "+" : "");
      }).join("|") : "";
      if (row.getAttribute("data-drawn") === drawn) return;
      row.setAttribute("data-drawn", drawn);
      row.textContent = "";
      if (keys.length < 2) return;
      keys.forEach(function (o) {
        var b = tab(o, "ch-table-tab");
        if (o === k) b.classList.add("ch-table-tab-active");
        if (wantsPlayer(tables[o]) && o !== k) b.classList.add("ch-table-tab-wants");
        row.appendChild(b);
      });
    });
  }

  // ------------------------------------------------------------------ the table's layout
  // Three layouts: "desk" (a computer's window), "short" (a phone held sideways: the buttons in a
  // column at the right, the chat behind its switch) and "tall" (a phone held upright: the table
  // tall, the buttons below it). The seats' boxes (cards above the plate, the label below it) lie
  // on an oval that keeps them inside the stage and clear of the middle (the total, the board and
  // the pots); the bets lie between each seat and the middle, outside every seat's box.
  var SEAT_SIZES = { large: { w: 140, h: 100, cw: 36, ch: 50, bw: 40, bh: 56 },
    compact: { w: 112, h: 86, cw: 30, ch: 42, bw: 34, bh: 48 }, tall: { w: 104, h: 86, cw: 30, ch: 42, bw: 28, bh: 39 } };

  function tableLayoutOf(w, h) {
    if (w < h && w < 760) return "tall";
    if (h < 480) return "short";
    return "desk";
  }

  function layoutTable(t) {
    if (!t || t.win.style.display === "none") return;
    var kind = tableLayoutOf(t.win.clientWidth, t.win.clientHeight);
    var seats = kind === "desk" && t.win.clientHeight >= 620 ? "large" : "compact";
    if (t.win.getAttribute("data-layout") !== kind) t.win.setAttribute("data-layout", kind);
    if (t.win.getAttribute("data-seats") !== seats) t.win.setAttribute("data-seats", seats);
    // Upright, the head may take two rows: the stage starts below it.
    if (kind === "tall") t.win.style.setProperty("--ch-head", t.win.querySelector(".ch-table-head").offsetHeight + "px");
    fitStrip(t);
    var w = t.stage.clientWidth, h = t.stage.clientHeight;
    if (!w || !h) return;
    var size = SEAT_SIZES[kind === "tall" ? "tall" : seats];
    // The oval of the seats' centres: as large as the stage lets their boxes be, a wide table no
    // wider than about twice its height (nor a tall one much taller than wide).
    var rx = Math.max(40, w / 2 - size.w / 2 - 6), ry = Math.max(40, h / 2 - size.h / 2 - 4);
    if (kind === "tall") ry = Math.min(ry, rx * 2.6);
    else rx = Math.min(rx, ry * 2.1);
    var g = { kind: kind, seats: seats, w: w, h: h, rx: rx, ry: ry, size: size };
    var old = t.geometry;
    t.geometry = g;
    // The felt under the seats: the table graphic through the seats' centres, turned upright on a
    // tall table.
    var fw = Math.round(2 * rx + size.w * 0.2), fh = Math.round(2 * ry - size.h * 0.15);
    t.felt.style.width = fw + "px";
    t.felt.style.height = fh + "px";
    t.felt.style.left = Math.round((w - fw) / 2) + "px";
    t.felt.style.top = Math.round((h - fh) / 2) + "px";
    var img = t.felt.querySelector(".ch-felt-image");
    if (img) {
      var upright = fh > fw;
      img.style.width = (upright ? fh : fw) + "px";
      img.style.height = (upright ? fw : fh) + "px";
      img.style.transform = "translate(-50%, -50%)" + (upright ? " rotate(90deg)" : "");
    }
    if (!old || old.kind !== g.kind || old.seats !== g.seats || old.w !== w || old.h !== h) renderTable(t);
  }

  // Where a seat's bet lies: between its seat and the middle, on no seat's box, not on the middle's
  // total, board and pots, nor on a bet placed before it. Tried in turn: just outside the seat's box
  // on the line to the middle, then straight up or down from the seat's inner side (a seat at the
  // side of a narrow table), then nearer the seat and further in, then round the seat; the first
  // place that is clear of everything wins, else the one that covers least (`obstacles`: boxes,
  // each with the weight of an area of it covered).
  function betPlace(g, x, y, bw, bh, obstacles) {
    var cx = g.w / 2, cy = g.h / 2, dx = cx - x, dy = cy - y, len = Math.sqrt(dx * dx + dy * dy) || 1;
    var ux = dx / len, uy = dy / len;
    function reach(hw, hh) {
      return Math.min(ux ? hw / Math.abs(ux) : Infinity, uy ? hh / Math.abs(uy) : Infinity);
    }
    var out = reach(g.size.w / 2, g.size.h / 2) + reach(bw / 2, bh / 2) + 4;
    var side = x < cx ? 1 : -1, down = y < cy ? 1 : -1;
    var tries = [
      { x: x + ux * out, y: y + uy * out },
      { x: x + side * (g.size.w - bw) / 2, y: y + down * (g.size.h / 2 + bh / 2 + 4) },
      { x: x + ux * Math.min(len * 0.62, out), y: y + uy * Math.min(len * 0.62, out) }
    ];
    // On a crowded (phone's) table: nearer the seat and further in, and each of those a chip's
    // width to either side, before a place that covers a seat's box, an empty one's too.
    [0.8, 1.3, 1.6].forEach(function (f) { tries.push({ x: x + ux * out * f, y: y + uy * out * f }); });
    tries.slice(0).forEach(function (p) {
      tries.push({ x: p.x - uy * (bw / 2 + 4), y: p.y + ux * (bw / 2 + 4) }, { x: p.x + uy * (bw / 2 + 4), y: p.y - ux * (bw / 2 + 4) });
    });
    // Round the seat, turning further from the line to the middle: where the room between a seat
    // and the middle is taken (by its neighbours' bets), the bet goes beside its seat.
    [25, 50, 75, 100, 125].forEach(function (deg) {
      [1, -1].forEach(function (turn) {
        var a = turn * deg * Math.PI / 180, vx = ux * Math.cos(a) - uy * Math.sin(a), vy = ux * Math.sin(a) + uy * Math.cos(a);
        var reachV = Math.min(vx ? (g.size.w + bw) / 2 / Math.abs(vx) : Infinity, vy ? (g.size.h + bh) / 2 / Math.abs(vy) : Infinity) + 4;
        [1, 1.35].forEach(function (f) { tries.push({ x: x + vx * reachV * f, y: y + vy * reachV * f }); });
      });
    });
    // Each place also moved sideways off the middle (a seat beside the board of an upright table has
    // its bet above or below it, on the outer side).
    var mid = obstacles.middle;
    tries = tries.concat(tries.map(function (p) {
      return { x: p.x > cx ? Math.max(p.x, mid.r + bw / 2 + 2) : Math.min(p.x, mid.l - bw / 2 - 2), y: p.y };
    }));
    function covered(p) {
      var r = { l: p.x - bw / 2, r: p.x + bw / 2, t: p.y - bh / 2, b: p.y + bh / 2 };
      if (r.l < 0 || r.r > g.w || r.t < 0 || r.b > g.h) return Infinity;
      return obstacles.list.reduce(function (sum, o) {
        var b = o.box;
        return sum + o.weight * Math.max(0, Math.min(r.r, b.r) - Math.max(r.l, b.l)) * Math.max(0, Math.min(r.b, b.b) - Math.max(r.t, b.t));
      }, 0);
    }
    // The first clear place, else the one that covers least.
    var best = tries[0], least = Infinity;
    for (var i = 0; i < tries.length; i++) {
      var area = covered(tries[i]);
      if (area === 0) return tries[i];
      if (area < least) {
        least = area;
        best = tries[i];
      }
    }
    return best;
  }

  // The bets of a drawn table, each placed by betPlace at its own drawn size: clear of the seats'
  // boxes (`boxes`), of the middle's parts as drawn (the total, the boards, the pots; the middle's
  // bare edges count least) and of the bets placed before it. A window not shown has no sizes yet:
  // a bet's usual size and the middle's box stand in.
  function placeBets(g, stage, bets, boxes, middle) {
    var list = boxes.map(function (b) { return { box: b, weight: 4 }; });
    list.push({ box: middle, weight: 1 });
    var at = stage.getBoundingClientRect();
    var drawn = at.width > 0 && at.height > 0;
    function inStage(e, pad) {
      var r = e.getBoundingClientRect();
      return { l: r.left - at.left - pad, r: r.right - at.left + pad, t: r.top - at.top - pad, b: r.bottom - at.top + pad };
    }
    if (drawn) {
      Array.prototype.forEach.call(stage.querySelectorAll(".ch-middle .ch-pot, .ch-middle .ch-board, .ch-middle .ch-pot-stack"), function (e) {
        if (e.offsetWidth && window.getComputedStyle(e).visibility !== "hidden") {
          list.push({ box: inStage(e, 2), weight: e.classList.contains("ch-board") ? 2 : 4 });
        }
      });
    } else {
      // The total above the board.
      list.push({ box: { l: g.w / 2 - 60, r: g.w / 2 + 60, t: middle.t, b: middle.t + 22 }, weight: 4 });
    }
    // Every size read before any bet moves: one layout of the stage, not one a bet.
    bets.forEach(function (b) {
      b.w = b.node.offsetWidth || (g.seats === "large" ? 76 : 68);
      b.h = b.node.offsetHeight || (g.seats === "large" ? 36 : 26);
    });
    bets.forEach(function (b) {
      var bw = b.w, bh = b.h;
      var p = betPlace(g, b.x, b.y, bw, bh, { list: list, middle: middle });
      b.node.style.left = Math.round(p.x) + "px";
      b.node.style.top = Math.round(p.y) + "px";
      list.push({ box: { l: p.x - bw / 2 - 2, r: p.x + bw / 2 + 2, t: p.y - bh / 2 - 2, b: p.y + bh / 2 + 2 }, weight: 4 });
    });
  }

  // Held cards side by side, overlapping as far as the seat's width needs.
  function spreadCards(box, count, cw, width) {
    var gap = count > 1 ? Math.min(cw + 2, (width - 4 - cw) / (count - 1)) : 0;
    Array.prototype.forEach.call(box.childNodes, function (card, i) {
      card.style.marginLeft = i ? Math.round(gap - cw) + "px" : "0";
    });
  }

  function renderTable(t) {
    var s = t.state;
    if (!s) return;
    var stage = t.stage;
    var g = t.geometry || { kind: "desk", seats: "large", w: stage.clientWidth || 1000, h: stage.clientHeight || 560,
      rx: 400, ry: 200, size: SEAT_SIZES.large };
    Array.prototype.slice.call(stage.querySelectorAll(".ch-seat, .ch-bet")).forEach(function (n) { stage.removeChild(n); });
    var seated = isSeated(t);
    t.win.setAttribute("data-seated", seated ? "yes" : "no");
    // The player's own seat at the bottom centre, the others clockwise from it.
    var positions = core.seatPositions(s.Count, g.rx / g.w * 100, g.ry / g.h * 100, g.w / g.h, seated);
    var seatOpacity = session ? parseFloat(session.SeatOpacity) : NaN;
    var emptyOpacity = session ? parseFloat(session.SeatEmptyOpacity) : NaN;
    var stud = t.game === "stud" || t.game === "razz";
    var places = positions.map(function (p) { return { x: p.x / 100 * g.w, y: p.y / 100 * g.h }; });
    // The middle's box: as wide as the board, the total above it and the pots below.
    var twice = s.Board2.some(Boolean);
    var bw = twice ? Math.round(g.size.bw * 0.8) : g.size.bw, bh = twice ? Math.round(g.size.bh * 0.8) : g.size.bh;
    var mw = (5 * bw + 20) * (twice ? 2 : 1) + (twice ? 26 : 0), mh = 22 + 6 + bh + 6 + 30;
    var middleBox = { l: g.w / 2 - mw / 2, r: g.w / 2 + mw / 2, t: g.h / 2 - mh / 2, b: g.h / 2 + mh / 2 };
    // A seat beside the middle (the sides of a narrow table) steps up or down, clear of it.
    places.forEach(function (p) {
      var hw = g.size.w / 2, hh = g.size.h / 2;
      if (p.x + hw <= middleBox.l - 4 || p.x - hw >= middleBox.r + 4) return;
      if (p.y + hh <= middleBox.t - 4 || p.y - hh >= middleBox.b + 4) return;
      p.y = p.y < g.h / 2 ? Math.max(hh, middleBox.t - 4 - hh) : Math.min(g.h - hh, middleBox.b + 4 + hh);
    });
    var boxes = places.map(function (p) {
      return { l: p.x - g.size.w / 2, r: p.x + g.size.w / 2, t: p.y - g.size.h / 2, b: p.y + g.size.h / 2 };
    });
    // The board: the winner's mask marks the cards of his hand; a hand run twice lays its second
    // board beside the first, smaller.
    var winMask = "";
    s.Seats.forEach(function (seat) { if (seat.Mask && !winMask) winMask = seat.Mask; });
    var middle = stage.querySelector(".ch-middle");
    // As wide as the board(s): side pots wrap below each other rather than reach the seats.
    middle.style.width = mw + "px";
    var board = middle.querySelector(".ch-board:not(.ch-board2)");
    board.textContent = "";
    s.Board.forEach(function (code, i) {
      var fresh = cardNode(code, bw, bh);
      fresh.setAttribute("data-board", String(i + 1));
      if (!stud && code && winMask.charAt(i) === "1") fresh.classList.add("ch-card-win");
      board.appendChild(fresh);
    });
    board.classList.toggle("ch-board-stud", stud && !s.Board.some(Boolean));
    var second = middle.querySelector(".ch-board2");
    if (second) second.parentNode.removeChild(second);
    middle.classList.toggle("ch-middle-twice", twice);
    if (twice) {
      second = el("div", "ch-board ch-board2");
      s.Board2.forEach(function (code, i) { second.appendChild(cardNode(code, bw, bh)).setAttribute("data-board2", String(i + 1)); });
      board.parentNode.insertBefore(second, board.nextSibling);
    }
    var total = middle.querySelector(".ch-pot");
    total.style.visibility = s.Total > 0 ? "visible" : "hidden";
    total.querySelector(".ch-pot-total").textContent = T("TableCaptionTotal") + ": " + tableMoney(t, s.Total);
    // The collected pots below the board: the main pot and each side pot with its chips.
    var pots = middle.querySelector(".ch-pots");
    pots.textContent = "";
    s.Pots.forEach(function (amount, i) {
      if (!(amount > 0)) return;
      var pot = el("div", "ch-pot-stack");
      pot.setAttribute("data-pot", String(i + 1));
      pot.appendChild(chipsNode(amount, g.seats !== "large"));
      pot.appendChild(el("span", "ch-bet-amount", tableMoney(t, amount)));
      pots.appendChild(pot);
    });
    var bets = [];
    s.Seats.forEach(function (seat, i) {
      var x = places[i].x, y = places[i].y;
      var node = el("div", "ch-seat" + (seat.Empty ? " ch-seat-empty" : "") + (seat.Seat === seated ? " ch-seat-mine" : "") +
        (s.Turn === seat.Seat ? " ch-seat-turn" : ""));
      node.setAttribute("data-seat", String(seat.Seat));
      node.style.left = Math.round(x) + "px";
      node.style.top = Math.round(y) + "px";
      var plate = el("div", "ch-seat-plate");
      var opacity = seat.Empty ? emptyOpacity : seatOpacity;
      if (opacity >= 0.05 && opacity <= 1) plate.style.opacity = String(seat.Empty ? Math.max(opacity, 0.6) : Math.max(opacity, 0.85));
      node.appendChild(plate);
      if (seat.Empty) {
        plate.appendChild(el("div", "ch-seat-number", String(seat.Seat)));
        // A tournament seats its players itself: its empty seats are no one's to take.
        if (!seated && !t.closed && t.type === "R") {
          node.classList.add("ch-seat-open");
          node.title = T("TableMessageClick");
          node.setAttribute("role", "button");
          node.tabIndex = 0;
          node.setAttribute("aria-label", T("TableMessageClick") + " (" + seat.Seat + ")");
          node.addEventListener("click", function () { requestSeat(t, seat.Seat); });
          node.addEventListener("keydown", function (e) {
            if (e.key === "Enter" || e.key === " ") {
              e.preventDefault();
              requestSeat(t, seat.Seat);
            }
          });
        }
      } else {
        var cards = el("div", "ch-seat-cards");
        var held = seat.Seat === seated ? core.ownCards(seat.Cards, (lastHand[t.key] || {}).cards, t.game) : seat.Cards;
        held.forEach(function (code, c) {
          if (!code) return;
          var card = cards.appendChild(cardNode(code, g.size.cw, g.size.ch));
          card.setAttribute("data-hole", String(c + 1));
          if (!stud && seat.Mask && seat.Mask.charAt(5 + c) === "1") card.classList.add("ch-card-win");
        });
        spreadCards(cards, cards.childNodes.length, g.size.cw, g.size.w);
        node.appendChild(cards);
        var avatar = el("div", "ch-seat-avatar");
        avatar.appendChild(avatarNode(seat.Avatar, g.seats === "large" ? 40 : 32));
        plate.appendChild(avatar);
        plate.appendChild(el("div", "ch-seat-name", seat.Player));
        var reserved = seat.Action === RESERVED_ACTION;
        if (reserved) node.classList.add("ch-seat-reserved");
        plate.appendChild(el("div", "ch-seat-chips", tableMoney(t, seat.Chips)));
        var said = seat.Shown || actionText(seat.Action);
        var label = null;
        if (seat.Won > 0) label = node.appendChild(el("div", "ch-seat-action ch-seat-won", "+" + tableMoney(t, seat.Won)));
        else if (said) label = node.appendChild(el("div", "ch-seat-action", said));
        // On a phone the away time has no room beside the label under the plate: the label takes it.
        if (label && seat.Away) {
          node.classList.add("ch-seat-said");
          label.appendChild(el("span", "ch-seat-action-away", " · " + seat.Away));
        }
        if (t.clock && t.clock.seat === seat.Seat) {
          // The turn's clock: a ring round the avatar that empties over the turn, the seconds on it.
          var svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
          svg.setAttribute("class", "ch-seat-ring");
          svg.setAttribute("viewBox", "0 0 60 60");
          svg.setAttribute("aria-hidden", "true");
          [["ch-ring-track", 0], ["ch-ring-left", 0]].forEach(function (r) {
            var circle = document.createElementNS("http://www.w3.org/2000/svg", "circle");
            circle.setAttribute("class", r[0]);
            circle.setAttribute("cx", "30");
            circle.setAttribute("cy", "30");
            circle.setAttribute("r", "26");
            circle.setAttribute("stroke-dasharray", String(RING));
            circle.setAttribute("stroke-dashoffset", "0");
            circle.setAttribute("transform", "rotate(-90 30 30)");
            svg.appendChild(circle);
          });
          avatar.appendChild(svg);
          var left = Math.max(0, Math.ceil((t.clock.end - Date.now()) / 1000));
          plate.appendChild(el("div", "ch-seat-clock" + (left <= 5 ? " ch-seat-clock-low" : ""), String(left)));
        }
        // The acting seat's time bank follows its clock: the seconds it can still ask for.
        if (s.Turn === seat.Seat && seat.Time > 0 && seat.Cards[0] && !(t.clock && t.clock.bank)) {
          var bank = el("div", "ch-seat-bank", "+" + seat.Time + "s");
          bank.title = T("TableCaptionTime");
          node.appendChild(bank);
        }
        if (seat.Twice) {
          var twice = el("div", "ch-seat-twice", "2×");
          twice.title = T("TableCaptionRunTwice");
          plate.appendChild(twice);
        }
        if (seat.Bounty > 0) {
          var bounty = el("div", "ch-seat-bounty", money(seat.Bounty, t.primary));
          bounty.title = T("MouseOverBounty");
          plate.appendChild(bounty);
        }
        if (s.Special === seat.Seat) node.classList.add("ch-seat-special");
        if (seat.Away) {
          var away = el("div", "ch-seat-away", seat.Away);
          sprite(away.insertBefore(el("span", "ch-icon"), away.firstChild), "TableIcons", 12, 0, 16, 1, 14, 14);
          plate.appendChild(away);
        }
        // The dealer's button sits on its seat's plate, where it covers neither the stack nor a label.
        if (s.Dealer === seat.Seat && !stud) {
          node.classList.add("ch-seat-button");
          plate.appendChild(el("div", "ch-dealer", "D"));
        }
        node.title = [seat.Player, seat.RealName, seat.Location].filter(Boolean).join(" · ");
      }
      stage.appendChild(node);
      // The seat's bet, between the seat and the middle (placed below, once all are drawn).
      var bet = el("div", "ch-bet");
      bet.setAttribute("data-seat", String(seat.Seat));
      if (!seat.Empty && seat.Bet > 0) {
        bet.appendChild(chipsNode(seat.Bet, g.seats !== "large"));
        bet.appendChild(el("span", "ch-bet-amount", tableMoney(t, seat.Bet)));
        bets.push({ node: bet, x: x, y: y });
      } else {
        bet.style.display = "none";
      }
      stage.appendChild(bet);
    });
    placeBets(g, stage, bets, boxes, middleBox);
    // The seat's controls once the seat is bought (a reservation has its buy-in dialog).
    var foot = t.win.querySelector(".ch-table-controls");
    foot.style.display = seated && s.Seats[seated - 1].Action !== RESERVED_ACTION ? "flex" : "none";
    var sitOut = t.win.querySelector("[data-action=sitout]").parentNode;
    sitOut.style.display = t.showSitOut ? "" : "none";
    t.win.querySelector("[data-action=sitoutblind]").parentNode.style.display = t.showSitOut && !stud ? "" : "none";
    t.win.querySelector("[data-action=straddle]").parentNode.style.display = t.straddleOk ? "" : "none";
    var twiceBox = t.win.querySelector("[data-action=runtwice]");
    twiceBox.parentNode.style.display = s.RunItTwice ? "" : "none";
    if (!seated) t.twiceWish = false;
    else if (s.Seats[seated - 1].Twice) t.twiceWish = true;
    twiceBox.checked = !!t.twiceWish;
    stage.querySelector(".ch-straddle-live").style.display = s.StraddleLive ? "block" : "none";
    renderWaitButton(t);
    renderOpenTables();
    renderActions(t);
    drawClock(t);
    renderTourney(t);
  }

  // ------------------------------------------------------------------ the hand at the table
  var BUTTON_TEXTS = { Fold: "TableButtonFold", Check: "TableButtonCheck", Wait: "TableButtonWait",
    Ready: "TableButtonReady", Start: "TableButtonStart", Muck: "TableButtonMuck", Show: "TableButtonShow",
    Leave: "TableButtonLeave", Sitout: "TableButtonSitout", "Add Chips": "TableButtonAddChips", Once: "TableButtonOnce",
    Twice: "TableButtonTwice", Rebuy: "TableButtonRebuy", "Double Rebuy": "TableButtonDoubleRebuy" };

  function buttonCaption(t, name, amount) {
    var b = t.buttons || {};
    switch (name) {
      case "Call": return T("TableButtonCall", tableMoney(t, b.Call));
      case "Bring": return T("TableButtonBring", tableMoney(t, b.BringIn));
      case "Bet": return T("TableButtonBet", tableMoney(t, amount));
      case "Raise": return T("TableButtonRaise", tableMoney(t, amount));
    }
    return BUTTON_TEXTS[name] ? T(BUTTON_TEXTS[name]) : name;
  }

  // A button's caption with its amount on a line of its own, so that no amount is ever cut.
  function setCaption(button, t, name, amount) {
    var text = buttonCaption(t, name, amount);
    var shown = { Call: tableMoney(t, (t.buttons || {}).Call), Bring: tableMoney(t, (t.buttons || {}).BringIn),
      Bet: tableMoney(t, amount), Raise: tableMoney(t, amount) }[name];
    var at = shown ? text.lastIndexOf(shown) : -1;
    button.textContent = "";
    if (at < 0) {
      button.appendChild(el("span", "ch-action-name", text));
    } else {
      button.appendChild(el("span", "ch-action-name", text.slice(0, at)));
      button.appendChild(el("span", "ch-action-amount", shown));
      if (at + shown.length < text.length) button.appendChild(el("span", "ch-action-name", text.slice(at + shown.length)));
    }
  }

  var BUTTON_KEYS = { Fold: "F", Muck: "F", Call: "C", Check: "C", Bring: "C", Bet: "R", Raise: "R" };

  // A click on one of the hand's buttons: the table gets "Button" with the amount as a plain
  // number; the buttons go until the table sends new ones. Some answers also do what they say.
  function clickButton(t, name, amount) {
    send("Button", { Table: t.name, Type: t.type, Button: name, Amount: core.amountText(amount) });
    if (name !== "Time") t.buttons = null;
    if (name === "Leave" && t.type === "R") leaveSeat(t);
    else if (name === "Add Chips") showAddChips(t);
    else if (name === "Sitout") send("SitOut", { Table: t.name, Type: t.type, Box: "SitHand", Checked: "Yes" });
    renderActions(t);
    renderOpenTables();
  }

  // The buttons the seat is offered now (core.offeredButtons), the same object while nothing
  // that decides them changed, so that they are not drawn again under a click.
  function shownButtons(t) {
    var seated = isSeated(t);
    var chips = seated && t.state ? t.state.Seats[seated - 1].Chips : 1;
    var offer = t.offer;
    if (!offer || offer.from !== t.buttons || offer.chips !== (chips > 0)) {
      offer = t.offer = { from: t.buttons, chips: chips > 0, buttons: core.offeredButtons(t.buttons, t.type, chips) };
    }
    return offer.buttons;
  }

  // A button the page offers in place of the table's: Add Chips, then back in; or leaving the seat.
  function localButton(t, name) {
    if (name === "Add Chips") {
      showAddChips(t, true);
      return;
    }
    t.buttons = null;
    if (name === "Leave") leaveSeat(t);
    renderActions(t);
    renderOpenTables();
  }

  function renderActions(t) {
    var area = t.win.querySelector(".ch-action-area");
    var row = area.querySelector(".ch-action-buttons");
    var b = shownButtons(t);
    // A cash seat without chips is offered Leave and Add Chips as its buttons (core.offeredButtons):
    // the row of the seat's controls does not offer them a second time.
    if (t.type === "R") {
      var local = !!(b && b.Local);
      t.win.querySelector("[data-action=leave]").style.display = local ? "none" : "";
      t.win.querySelector("[data-action=addchips]").style.display = local ? "none" : "";
    }
    // Drawn again only when the buttons change, so a click never lands on a button being replaced.
    if (area.__buttons === b && area.__drawn) {
      renderPreActions(t);
      return;
    }
    area.__buttons = b;
    area.__drawn = true;
    row.textContent = "";
    var names = b ? [b.Button1, b.Button2, b.Button3, b.Button4].map(str) : [];
    var bounds = t.bounds;
    var raising = b && bounds && (names[2] === "Bet" || names[2] === "Raise");
    var sliding = raising && !bounds.fixed && !names[3];
    area.setAttribute("data-active", b ? "yes" : "no");
    renderQuestion(t);
    names.forEach(function (name, i) {
      if (!name) return;
      var amount = 0;
      if (name === "Bet" || name === "Raise") amount = i === 3 ? bounds.max : (sliding ? t.amount : bounds.min);
      var button = el("button", "ch-button ch-action-button" + (name === "Fold" || name === "Muck" ? " ch-action-fold" :
        name === "Bet" || name === "Raise" ? " ch-action-raise" : ""));
      setCaption(button, t, name, amount);
      button.type = "button";
      button.setAttribute("data-button", String(i + 1));
      button.setAttribute("data-name", name);
      // The key that does the same, shown beside the caption on a computer's screen.
      if (BUTTON_KEYS[name] && i < 3) {
        button.setAttribute("data-key", BUTTON_KEYS[name]);
        button.setAttribute("aria-keyshortcuts", BUTTON_KEYS[name]);
        button.title = T("KeyHint", buttonCaption(t, name, amount), BUTTON_KEYS[name]);
      }
      button.addEventListener("click", function () {
        if (b.Local) {
          localButton(t, name);
          return;
        }
        var now = name === "Bet" || name === "Raise" ? (i === 3 ? bounds.max : (sliding ? t.amount : bounds.min)) : 0;
        clickButton(t, name, now);
      });
      row.appendChild(button);
    });
    if (b && parseInt(b.TimeBank, 10) > 0 && names[0] === "Fold") {
      var time = el("button", "ch-button ch-action-button ch-action-time", T("TableButtonTime", String(parseInt(b.TimeBank, 10))));
      time.type = "button";
      time.setAttribute("data-name", "Time");
      time.addEventListener("click", function () { clickButton(t, "Time", 0); time.disabled = true; });
      row.insertBefore(time, row.firstChild);
    }
    var controls = area.querySelector(".ch-bet-controls");
    controls.style.display = sliding ? "flex" : "none";
    if (!sliding) controls.querySelector(".ch-quick-amounts").textContent = "";
    if (sliding) {
      var slider = controls.querySelector(".ch-bet-slider");
      slider.max = String(core.sliderSteps(bounds));
      slider.value = String(core.sliderPosition(bounds, t.amount));
      var input = controls.querySelector(".ch-bet-input");
      if (document.activeElement !== input) input.value = core.amountText(t.amount);
      var quick = controls.querySelector(".ch-quick-amounts");
      quick.textContent = "";
      core.quickAmounts(bounds).forEach(function (q, n) {
        var text = q.key === "HalfPot" ? "½ " + T("TableButtonPot") : T(q.key, q.arg);
        var qb = el("button", "ch-button ch-quick", text);
        qb.type = "button";
        qb.setAttribute("data-amount", core.amountText(q.amount));
        if (n < 5) {
          qb.setAttribute("data-key", String(n + 1));
          qb.setAttribute("aria-keyshortcuts", String(n + 1));
          qb.title = T("KeyHint", text, String(n + 1));
        }
        qb.addEventListener("click", function () { setAmount(t, q.amount); });
        quick.appendChild(qb);
      });
    }
    renderPreActions(t);
  }

  // A question to the player above his buttons: run it twice (its two answers are the buttons),
  // or the game of a dealer's-choice table (the games are the buttons here; the table plays the
  // preselected one when the time runs out and then closes the question). A seat offered Ready sits
  // out (a tournament's players begin so): it is dealt in and folded until he presses it, which the
  // prompt above the button tells him.
  function renderQuestion(t) {
    var b = t.buttons;
    var twice = b && str(b.Button1) === "Once" && str(b.Button3) === "Twice";
    var rebuy = b && str(b.Button1) === "Leave" && str(b.Button2) === "Rebuy";
    var shown = shownButtons(t);
    var away = !!shown && [shown.Button1, shown.Button2, shown.Button3, shown.Button4].map(str).indexOf("Ready") >= 0;
    var kind = twice ? "twice" : rebuy ? "rebuy" : away ? "sitout" : "";
    var ask = t.win.querySelector(".ch-action-area .ch-question");
    if (ask.getAttribute("data-kind") !== kind) {
      ask.setAttribute("data-kind", kind);
      ask.textContent = "";
      if (away) ask.appendChild(el("div", "ch-question-title ch-sitout-prompt", T("SitOutPrompt")));
      else if (kind) ask.appendChild(el("div", "ch-question-title", (twice ? T("TableCaptionRunTwice") : T("TableButtonRebuy")) + "?"));
    }
    // The game choice lies over the felt: it comes between hands, when the table is quiet.
    var box = t.win.querySelector(".ch-choice");
    var drawn = t.choice ? t.choice.games.join("|") + "|" + t.choice.select : "";
    if (box.getAttribute("data-drawn") === drawn) return;
    box.setAttribute("data-drawn", drawn);
    box.setAttribute("data-kind", t.choice ? "choice" : "");
    box.textContent = "";
    if (!t.choice) return;
    box.appendChild(el("div", "ch-question-title", T("GamePlayersChoice")));
    var list = el("div", "ch-choice-games");
    t.choice.games.forEach(function (game, i) {
      var g = el("button", "ch-button ch-choice-game" + (i === t.choice.select ? " ch-choice-default" : ""), game);
      g.type = "button";
      g.setAttribute("data-choice", String(i));
      g.addEventListener("click", function () {
        send("MixedChoice", { Table: t.name, Choice: String(i) });
        Array.prototype.forEach.call(list.childNodes, function (n) { n.disabled = true; });
        g.classList.add("ch-choice-picked");
      });
      list.appendChild(g);
    });
    box.appendChild(list);
  }

  // ------------------------------------------------------------------ the replay viewer
  // Steps through the hands the table sent while its window was open: the seats with their
  // stacks and cards as the hand began, the board street by street (and the second board of a
  // hand run twice), then who won what. A hand that ends while it is open joins the list.
  function showReplay(t) {
    if (!t) return;
    // The player's turn comes first: no replay over it.
    if (t.buttons && (str(t.buttons.Button1) === "Fold" || str(t.buttons.Button1) === "Bring")) return;
    if (!t.replays.length) {
      showMessage(T("ReplayTitle"), T("MessageReplayNoHands"));
      return;
    }
    var view = { hand: t.replays.length - 1, step: 0 };
    var d = openDialog("replay", T("ReplayTitle"), function (d) {
      d.body.classList.add("ch-replay");
    }, [{ text: T("DialogOK"), primary: true }]);
    d.table = t.key;
    var bar = d.box.querySelector(".ch-dialog-buttons");
    function nav(id, text, move) {
      var b = el("button", "ch-button ch-button-quiet", text);
      b.type = "button";
      b.setAttribute("data-button", id);
      b.addEventListener("click", move);
      bar.insertBefore(b, bar.firstChild);
      return b;
    }
    var next = nav("next", T("TableButtonNext") + " ›", function () { step(1); });
    var prev = nav("prev", "‹ " + T("TableButtonPrev"), function () { step(-1); });
    var nextHand = nav("nexthand", "»", function () { d.show(view.hand + 1, 0); });
    var prevHand = nav("prevhand", "«", function () { d.show(view.hand - 1, 0); });
    bar.insertBefore(nextHand, next.nextSibling);
    function step(by) {
      var hand = t.replays[view.hand];
      var to = view.step + by;
      if (to >= 0 && to < hand.Steps.length) d.show(view.hand, to);
      else if (to < 0 && view.hand > 0) d.show(view.hand - 1, t.replays[view.hand - 1].Steps.length - 1);
      else if (to >= hand.Steps.length && view.hand < t.replays.length - 1) d.show(view.hand + 1, 0);
    }
    d.refresh = function (dropped) {
      if (dropped && view.hand === 0) d.show(0, 0);
      else d.show(dropped ? view.hand - 1 : view.hand, view.step);
    };
    d.show = function (handIndex, stepIndex) {
      if (handIndex < 0 || handIndex >= t.replays.length) return;
      view.hand = handIndex;
      var hand = t.replays[handIndex];
      view.step = Math.min(Math.max(stepIndex, 0), hand.Steps.length - 1);
      drawReplay(d.body, hand, hand.Steps[view.step], t.primary);
      d.box.setAttribute("data-hand", hand.Hand);
      d.box.setAttribute("data-step", hand.Steps[view.step].name);
      var first = handIndex === 0 && view.step === 0;
      var last = handIndex === t.replays.length - 1 && view.step === hand.Steps.length - 1;
      prev.disabled = first;
      next.disabled = last;
      prevHand.disabled = handIndex === 0;
      nextHand.disabled = handIndex === t.replays.length - 1;
    };
    d.box.addEventListener("keydown", function (e) {
      if (e.key === "ArrowRight") step(1);
      else if (e.key === "ArrowLeft") step(-1);
    });
    d.show(view.hand, 0);
    next.focus();
  }

  function drawReplay(body, hand, at, primary) {
    body.textContent = "";
    var head = el("div", "ch-replay-head");
    head.appendChild(el("span", "ch-replay-hand", T("TableMenuHeaderHand") + " #" + hand.Hand));
    head.appendChild(el("span", "ch-replay-game", hand.Game));
    head.appendChild(el("span", "ch-replay-step", T(REPLAY_STEPS[at.name])));
    body.appendChild(head);
    [[hand.Board, at.board], [hand.Board2, at.board2]].forEach(function (b, i) {
      if (i === 1 && !b[0].length) return;
      var row = el("div", "ch-replay-board" + (i ? " ch-replay-board2" : ""));
      for (var c = 0; c < 5; c++) {
        var card = cardNode(c < b[1] ? b[0][c] || 0 : 0, 40, 56);
        card.setAttribute("data-board", String(c + 1));
        row.appendChild(card);
      }
      body.appendChild(row);
    });
    var seats = el("div", "ch-replay-seats");
    hand.Seats.forEach(function (seat) {
      var row = el("div", "ch-replay-seat" + (seat.Seat === hand.Dealer ? " ch-replay-dealer" : ""));
      row.setAttribute("data-seat", String(seat.Seat));
      row.appendChild(el("span", "ch-replay-number", String(seat.Seat)));
      row.appendChild(el("span", "ch-replay-name", seat.Player));
      row.appendChild(el("span", "ch-replay-stack", money(seat.Stack, primary)));
      var cards = el("span", "ch-replay-cards");
      seat.Cards.forEach(function (code) { cards.appendChild(cardNode(code, 29, 40)); });
      row.appendChild(cards);
      row.appendChild(el("span", "ch-replay-action", at.result ? seat.Action : ""));
      seats.appendChild(row);
    });
    body.appendChild(seats);
    if (at.result) {
      body.appendChild(el("div", "ch-replay-totals", [T("ReplayPots") + " " + hand.Pots, T("ReplayTotal") + " " +
        money(hand.Total, primary), T("ReplayRake") + " " + money(hand.Rake, primary)].join("   ")));
    }
  }

  var REPLAY_STEPS = { deal: "ReplayDeal", flop: "ReplayFlop", turn: "ReplayTurn", river: "ReplayRiver",
    twice: "TableCaptionRunTwice", result: "ReplayResult" };

  function setAmount(t, amount) {
    t.amount = core.clampAmount(amount, t.bounds);
    var input = t.win.querySelector(".ch-bet-input");
    input.value = core.amountText(t.amount);
    t.win.querySelector(".ch-bet-slider").value = String(core.sliderPosition(t.bounds, t.amount));
    updateRaiseCaption(t);
  }

  function updateRaiseCaption(t) {
    var button = t.win.querySelector(".ch-action-button[data-name=Raise], .ch-action-button[data-name=Bet]");
    if (button && button.getAttribute("data-button") !== "4") setCaption(button, t, button.getAttribute("data-name"), t.amount);
  }

  function sliderMoved(t) {
    if (!t || !t.bounds) return;
    t.amount = core.sliderAmount(t.bounds, t.win.querySelector(".ch-bet-slider").value);
    t.win.querySelector(".ch-bet-input").value = core.amountText(t.amount);
    updateRaiseCaption(t);
  }

  // A typed amount moves the slider; the field keeps what is typed until it is left.
  function amountTyped(t) {
    if (!t || !t.bounds) return;
    var input = t.win.querySelector(".ch-bet-input");
    var amount = core.readAmount(input.value, t.bounds);
    input.classList.toggle("ch-input-bad", amount === null);
    if (amount === null) return;
    t.amount = amount;
    t.win.querySelector(".ch-bet-slider").value = String(core.sliderPosition(t.bounds, amount));
    updateRaiseCaption(t);
  }

  // The boxes ticked ahead of the turn: one at a time; the next "Buttons" answers with it.
  function renderPreActions(t) {
    var box = t.win.querySelector(".ch-preactions");
    var seated = isSeated(t);
    var holds = seated && t.state && t.state.Seats[seated - 1].Cards[0];
    var show = !(t.buttons || t.nextCall === null || !holds || (t.state && t.state.Turn === seated));
    var drawn = show ? [t.nextCall, t.pre ? t.pre.box : ""].join("|") : "";
    if (box.getAttribute("data-drawn") === drawn && box.childNodes.length === (show ? 3 : 0)) return;
    box.setAttribute("data-drawn", drawn);
    box.textContent = "";
    if (!show) return;
    var call = t.nextCall;
    var choices = call > 0 ? [["fold", T("TableCaptionNextFold")], ["call", T("TableCaptionNextCall") + " " + tableMoney(t, call)],
      ["callany", T("TableCaptionNextCallAny")]] : [["checkfold", T("TableCaptionNextCheckFold")],
      ["check", T("TableCaptionNextCheck")], ["callany", T("TableCaptionNextCallAnyCheck")]];
    choices.forEach(function (c) {
      var label = el("label", "ch-table-check ch-preaction");
      var input = el("input", "ch-check");
      input.type = "checkbox";
      input.setAttribute("data-pre", c[0]);
      input.checked = !!(t.pre && t.pre.box === c[0]);
      input.addEventListener("change", function () {
        t.pre = input.checked ? { box: c[0], call: call } : null;
        renderPreActions(t);
      });
      label.appendChild(input);
      label.appendChild(el("span", "", c[1]));
      box.appendChild(label);
    });
  }

  function renderHandHelper(t) {
    var h = lastHand[t.key] || {};
    var text = h.cards && isSeated(t) ? core.handHelperText(h.high, h.low, h.sixPlus, t.game, function (key, args) {
      return T.apply(null, [key].concat(args));
    }) : "";
    t.win.querySelector(".ch-hand-helper").textContent = text;
  }

  // The chat and hand-history panel of a table window.
  function makeTableLog(key, p) {
    var log = el("div", "ch-table-log");
    var tabs = el("div", "ch-log-tabs");
    [["chat", "InfoChat"], ["history", "InfoHistory"]].forEach(function (tab, i) {
      var b = el("button", "ch-log-tab" + (i === 0 ? " ch-log-tab-active" : ""), T(tab[1]));
      b.type = "button";
      b.setAttribute("data-log", tab[0]);
      b.addEventListener("click", function () {
        log.setAttribute("data-show", tab[0]);
        Array.prototype.forEach.call(tabs.childNodes, function (n) { n.classList.toggle("ch-log-tab-active", n === b); });
        var lines = log.querySelector(".ch-log-" + tab[0]);
        lines.scrollTop = lines.scrollHeight;
      });
      tabs.appendChild(b);
    });
    log.setAttribute("data-show", "chat");
    log.appendChild(tabs);
    log.appendChild(el("div", "ch-log-lines ch-log-chat"));
    log.appendChild(el("div", "ch-log-lines ch-log-history"));
    var input = el("input", "ch-log-input");
    input.type = "text";
    input.maxLength = 250;
    input.placeholder = T("TableCaptionChatText");
    input.addEventListener("keydown", function (e) {
      if (e.key !== "Enter") return;
      var text = input.value.trim();
      if (!text) return;
      if (!player) {
        // The server takes no chat from a guest: say so where the line would have shown.
        var t = tables[key];
        if (t) addTableLine(t, "chat", { Player: "", Text: T("MessageChatLogin"), Notice: true });
        return;
      }
      send("Chat", { Table: str(p.Table), Type: str(p.Type), Text: text });
      input.value = "";
    });
    log.appendChild(input);
    return log;
  }

  function addTableLine(t, kind, p) {
    var box = t.win.querySelector(kind === "chat" ? ".ch-log-chat" : ".ch-log-history");
    var line = el("div", "ch-log-line");
    if (kind === "chat") {
      var name = str(p.Player);
      var note = notes.notes[name.toLowerCase()];
      if (note && note.Chat === "No") return;
      if (p.Notice) {
        line.classList.add("ch-log-notice");
      } else if (name) {
        var who = el("span", "ch-chat-player", name + ": ");
        // The room's colours are chosen for a light chat box; on the table's dark panel only the
        // light ones are kept.
        if (core.lightColor(p.Color)) who.style.color = core.safeColor(p.Color);
        line.appendChild(who);
      } else {
        line.classList.add("ch-log-gap");
      }
      line.appendChild(el("span", "ch-chat-text", str(p.Text)));
    } else {
      line.textContent = str(p.Text);
      if (/^\*\*/.test(str(p.Text)) || /^Hand #/.test(str(p.Text))) line.classList.add("ch-log-head");
    }
    // A hidden panel follows its newest line; a shown one only while the reader is at its end.
    var atBottom = !box.clientHeight || box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
    box.appendChild(line);
    while (box.childNodes.length > 500) box.removeChild(box.firstChild);
    if (atBottom) box.scrollTop = box.scrollHeight;
  }

  // The seats' Action ordinals (the table's own action list) and their language texts.
  var ACTIONS = ["", "AddOn", "AllIn", "Ante", "BB", "Bet", "Blind", "BringIn", "Call", "Check", "Fold", "Raise", "Rebuy",
    "Reserved", "SB", "SBBB", "Sit", "Straddle", "Wait"];
  var RESERVED_ACTION = 13;

  function actionText(action) {
    var name = ACTIONS[action];
    return name ? T("PlayerAction" + name) : "";
  }

  function requestSeat(t, seat) {
    if (!player) {
      showLogin("", "");
      return;
    }
    t.wantSeat = seat;
    if (t.state && t.state.Password && !t.password) {
      askPassword(t.name, function (password) {
        t.password = password;
        send("RequestSeat", { Table: t.name, Type: t.type, Password: password, Seat: String(seat) });
      }, false);
      return;
    }
    send("RequestSeat", { Table: t.name, Type: t.type, Password: t.password, Seat: String(seat) });
  }

  function leaveSeat(t) {
    t.leaving = true;
    send("LeaveSeat", { Table: t.name, Type: t.type });
  }

  function closeTableAsked(t) {
    if (!t) return;
    if (!isSeated(t)) {
      closeTable(t);
      return;
    }
    openDialog("closetable", T("TableMenuLeaveTable"), function (d) {
      d.body.appendChild(el("div", "ch-markup", t.name));
    }, [{ text: T("TableMenuLeaveTable"), primary: true, id: "ok", action: function () { closeTable(t); } },
      { text: T("DialogCancel") }]);
  }

  function closeTable(t) {
    send("CloseTable", { Table: t.name, Type: t.type });
    dropTable(t.key);
  }

  function dropTable(key) {
    var t = tables[key];
    if (!t) return;
    if (t.win.parentNode) t.win.parentNode.removeChild(t.win);
    delete tables[key];
    closeDialog("buyin");
    if (shownTable === key) showTable("");
    else renderOpenTables();
  }

  function dropAllTables() {
    Object.keys(tables).forEach(dropTable);
  }

  // The buy-in: the range comes from the "Invite" (the table's range cut to the balance); the
  // table checks the amount again, whatever this dialog lets through.
  function showBuyIn(table, range, t) {
    var left = range.Timer;
    var timer = null;
    var d = openDialog("buyin", T("BuyInTitle"), function (d) {
      var note = el("div", "ch-buyin-note");
      note.appendChild(markupNode(T("BuyInMessage", range.Timer, table)));
      d.body.appendChild(note);
      var figures = el("div", "ch-buyin-figures");
      [["BuyInMin", range.Min, "min"], ["BuyInMax", range.Max, "max"]].forEach(function (f) {
        var b = el("button", "ch-buyin-pick", "");
        b.type = "button";
        b.setAttribute("data-pick", f[2]);
        b.appendChild(el("span", "ch-buyin-label", T(f[0])));
        b.appendChild(el("span", "ch-buyin-value", money(f[1], range.Primary)));
        b.addEventListener("click", function () {
          d.fields.amount.value = String(f[1]);
          d.fields.slider.value = String(f[1]);
        });
        figures.appendChild(b);
      });
      d.body.appendChild(figures);
      var amount = field(d, "amount", T("BuyInOther"), "text", String(range.Default), { maxLength: 16 });
      amount.inputMode = "decimal";
      var slider = el("input", "ch-slider");
      slider.type = "range";
      slider.min = String(range.Min);
      slider.max = String(range.Max);
      slider.step = "any";
      slider.value = String(range.Default);
      slider.addEventListener("input", function () {
        amount.value = String(Math.round(Number(slider.value)));
      });
      amount.parentNode.appendChild(slider);
      d.fields.slider = slider;
      field(d, "auto", T("BuyInAuto"), "checkbox", false);
      d.body.appendChild(el("div", "ch-buyin-balance", T("BuyInBalance", money(range.Balance, range.Primary))));
      if (range.Rathole) d.body.appendChild(el("div", "ch-hint", T("BuyInRathole")));
      d.body.appendChild(el("div", "ch-buyin-timer", left ? left + " " + T("BuyInSeconds") : ""));
      if (!range.Enough) d.showError(T("BuyInChips"));
    }, [{ text: T("DialogOK"), primary: true, id: "ok", action: function (d) {
      if (!range.Enough) return false;
      var checked = core.checkAmount(value(d, "amount"), range.Min, range.Max);
      if (!checked.ok) {
        d.showError(checked.error === "min" ? T("BuyInMessageMin", money(range.Min, range.Primary)) :
          checked.error === "max" ? T("BuyInMessageMax", money(range.Max, range.Primary)) : T("ChipsInvalid"));
        return false;
      }
      clearInterval(timer);
      send("RSVP", { Table: table, Type: "R", BuyIn: String(checked.amount), AutoRebuy: value(d, "auto") ? "Yes" : "No" });
    } }, { text: T("DialogCancel"), id: "cancel", action: function () {
      clearInterval(timer);
      if (t) t.leaving = true;
      send("LeaveSeat", { Table: table, Type: "R" });
    } }]);
    if (!range.Enough) d.box.querySelector("[data-button=ok]").disabled = true;
    if (left) {
      timer = setInterval(function () {
        left -= 1;
        if (!openDialogs.buyin || openDialogs.buyin !== d) {
          clearInterval(timer);
          return;
        }
        d.box.querySelector(".ch-buyin-timer").textContent = left + " " + T("BuyInSeconds");
        if (left <= 0) {
          clearInterval(timer);
          d.close();
        }
      }, 1000);
    }
    if (t && t.key !== shownTable) showTable(t.key);
  }

  // Added chips: the table tops a stack up to its minimum or its maximum buy-in ("Min", "Max"), or
  // adds the amount typed (never past the maximum, never to a stack below the minimum). The dialog
  // shows what that means in chips from this stack, and the account's balance they come from.
  function addChipsRange(t) {
    var row = ring.rows[t.name] || {};
    var seated = isSeated(t);
    var chips = seated && t.state ? t.state.Seats[seated - 1].Chips : 0;
    var chip = core.snapToChip(t.open.MinChip, 0) || 0.01;
    var tableMin = Number(row.BuyinMin) || 0, tableMax = Number(row.BuyinMax) || 0;
    var balance = account.balance ? Number(account.balance[t.primary ? "Available" : "Available2"]) || 0 : null;
    var most = Math.max(0, tableMax - chips);
    if (balance !== null) most = Math.min(most, Math.floor(balance / chip + 1e-9) * chip);
    var least = Math.max(chip, tableMin - chips);
    most = core.snapToChip(most, chip);
    return { known: tableMax > 0, chips: chips, chip: chip, tableMin: tableMin, tableMax: tableMax, balance: balance,
      least: least, most: most, proposed: core.addChipsDefault(buyInDefaults[t.name], tableMin, least, most, chip) };
  }

  // With sitIn (a seat without chips that sits out), the table is also told that the player is
  // back: it takes him in with the chips asked for.
  function showAddChips(t, sitIn) {
    if (!t) return;
    if (player) send("Balance", {});
    var r = addChipsRange(t);
    openDialog("addchips", T("ChipsTitle"), function (d) {
      if (r.known) {
        var figures = el("div", "ch-buyin-figures");
        [["ChipsMin", "Min", Math.max(0, r.tableMin - r.chips), r.tableMin], ["ChipsMax", "Max", r.most, r.tableMax]].forEach(function (f) {
          var b = el("button", "ch-buyin-pick", "");
          b.type = "button";
          b.setAttribute("data-pick", f[1]);
          b.appendChild(el("span", "ch-buyin-label", T(f[0])));
          b.appendChild(el("span", "ch-buyin-value", "+" + tableMoney(t, f[2])));
          b.appendChild(el("span", "ch-buyin-label", "= " + tableMoney(t, f[3])));
          b.addEventListener("click", function () {
            d.fields.pick.value = f[1];
            d.fields.amount.value = "";
          });
          figures.appendChild(b);
        });
        d.body.appendChild(figures);
        d.body.appendChild(el("div", "ch-buyin-note", r.most > 0 ? T("ChipsRange", tableMoney(t, r.least),
          tableMoney(t, r.most), tableMoney(t, r.tableMin), tableMoney(t, r.tableMax)) : T("ChipsFull")));
      }
      // The table's default buy-in proposed, as an amount to add; never the most the balance allows.
      var proposed = r.known && r.proposed > 0;
      field(d, "pick", T("ChipsTitle"), "select", proposed ? "Other" : "Min",
        [["Min", T("ChipsMin")], ["Max", T("ChipsMax")], ["Other", T("ChipsOther")]]);
      var amount = field(d, "amount", T("ChipsOther"), "text", proposed ? core.amountText(r.proposed) : "", { maxLength: 16 });
      amount.inputMode = "decimal";
      amount.addEventListener("input", function () { d.fields.pick.value = "Other"; });
      field(d, "auto", T("ChipsAuto"), "checkbox", false);
      if (r.balance !== null) d.body.appendChild(el("div", "ch-buyin-balance", T("BuyInBalance", tableMoney(t, r.balance))));
    }, [{ text: T("DialogOK"), primary: true, id: "ok", action: function (d) {
      var pick = value(d, "pick");
      var amount = pick;
      if (pick === "Other") {
        var checked = core.checkAmount(value(d, "amount"), r.known ? r.least : 0.01, r.known && r.most > 0 ? r.most : 1e12);
        if (!checked.ok) {
          d.showError(checked.error === "min" ? T("ChipsMin") + ": " + tableMoney(t, r.least) :
            checked.error === "max" ? T("ChipsMax") + ": " + tableMoney(t, r.most) : T("ChipsInvalid"));
          return false;
        }
        amount = core.amountText(core.snapToChip(checked.amount, r.chip));
      }
      send("AddChips", { Table: t.name, Type: t.type, Amount: amount, AutoRebuy: value(d, "auto") ? "Yes" : "No" });
      if (sitIn) {
        send("Button", { Table: t.name, Type: t.type, Button: "Ready", Amount: "0" });
        t.buttons = null;
        renderActions(t);
        renderOpenTables();
      }
    } }, { text: T("DialogCancel") }]);
  }

  // The Add Chips control called for (a message of the table to a seat short of chips).
  function markAddChips(t) {
    var b = t.win.querySelector("[data-action=addchips]");
    if (!b) return;
    b.classList.remove("ch-attention");
    void b.offsetWidth;
    b.classList.add("ch-attention");
  }

  // The waiting list of a cash table, from the lobby or from the table's window: joined when the
  // player is not on it, left when he is.
  function isWaiting(name) {
    return tablesWaiting.map(str).indexOf("R" + name) >= 0;
  }

  function toggleWaiting(name) {
    if (!player) {
      showLogin("", "");
      return;
    }
    var waiting = isWaiting(name);
    var t = tables[core.tableKey(name, "R")];
    var row = ring.rows[name];
    var password = t ? t.password : "";
    if (!waiting && !password && row && /^Yes/.test(str(row.Password))) {
      askPassword(name, function (pw) {
        if (t) t.password = pw;
        send("Register", { Table: name, Type: "R", Password: pw });
      }, false);
      return;
    }
    send(waiting ? "Unregister" : "Register", { Table: name, Type: "R", Password: password || "" });
  }

  // Who may join: a player not seated at a table that is full, or who is on its list already.
  function waitingOffered(name, seated) {
    var row = ring.rows[name];
    if (!player || seated) return false;
    if (isWaiting(name)) return true;
    return !!row && Number(row.Seats) > 0 && Number(row.Players) >= Number(row.Seats);
  }

  function renderWaitButton(t) {
    var b = t.win.querySelector(".ch-table-wait");
    if (!b) return;
    var offered = waitingOffered(t.name, isSeated(t)) && !t.closed;
    b.style.display = offered ? "" : "none";
    b.textContent = T(isWaiting(t.name) ? "LobbyButtonRingUnjoin" : "LobbyButtonRingJoin");
  }

  function showTableInfo(t) {
    if (!t) return;
    showInfoLines(t.name, t.info || { desc: "", lines: [] }, t.stats);
  }

  function showInfoLines(table, info, stats) {
    openDialog("tableinfo", T("LobbyButtonRingInfo"), function (d) {
      if (info.desc) d.body.appendChild(el("div", "ch-info-desc", info.desc));
      d.body.appendChild(infoNode(info.lines));
      if (stats && stats.length) {
        d.body.appendChild(el("div", "ch-info-head", T("TableCaptionStatistics")));
        d.body.appendChild(infoNode(stats));
      }
    });
  }

  // Information lines as tables (core.infoSections): the labels beside their values, a
  // tournament's payouts by entrants and place, and its levels with their stakes; only the kinds
  // named, when kinds are given.
  function infoNode(lines, kinds) {
    var box = el("div", "ch-info-sections");
    core.infoSections(lines).forEach(function (sec) {
      if (kinds && kinds.indexOf(sec.kind) < 0) return;
      var table = el("table", "ch-table ch-info-" + sec.kind);
      var head, tr;
      if (sec.kind === "pairs") {
        sec.rows.forEach(function (r) {
          tr = el("tr", r.heading ? "ch-info-heading" : r.indent ? "ch-info-sub" : "");
          var label = tr.appendChild(el("th", "", r.label));
          if (r.heading) label.colSpan = 2;
          else tr.appendChild(el("td", "", r.value));
          table.appendChild(tr);
        });
      } else if (sec.kind === "payouts") {
        // Entrants, then the share of each place paid.
        head = el("tr");
        var entrants = head.appendChild(el("th", "", sec.head[0]));
        entrants.rowSpan = 2;
        head.appendChild(el("th", "ch-num", sec.head[1])).colSpan = sec.places;
        table.appendChild(head);
        head = el("tr");
        for (var n = 1; n <= sec.places; n++) head.appendChild(el("th", "ch-num", "#" + n));
        table.appendChild(head);
        sec.rows.forEach(function (r) {
          tr = el("tr");
          tr.appendChild(el("td", "", r[0]));
          for (var i = 1; i <= sec.places; i++) tr.appendChild(el("td", "ch-num", str(r[i])));
          table.appendChild(tr);
        });
      } else {
        head = el("tr");
        sec.head.forEach(function (h, i) { head.appendChild(el("th", i === 1 ? "ch-num" : "", h)); });
        table.appendChild(head);
        sec.rows.forEach(function (r) {
          tr = el("tr");
          r.forEach(function (cell, i) { tr.appendChild(el("td", i === 1 ? "ch-num" : "", cell)); });
          table.appendChild(tr);
        });
      }
      box.appendChild(table);
    });
    return box;
  }

  // The lobby's way into a table: the selected row's "Observe", or a double click on a row.
  function selectedRing() {
    var row = document.querySelector("#games_body tr.ch-selected");
    return row && tab === "ring" ? row.getAttribute("data-id") : "";
  }

  function openRingTable(id) {
    if (!id) return;
    var key = core.tableKey(id, "R");
    if (tables[key]) {
      showTable(key);
      return;
    }
    var row = ring.rows[id];
    if (row && str(row.Password) === "Yes+") {
      askPassword(id, function (password) {
        pendingPasswords[key] = password;
        send("OpenTable", { Table: id, Type: "R", Password: password });
      }, false);
      return;
    }
    send("OpenTable", { Table: id, Type: "R", Password: "" });
  }

  // ------------------------------------------------------------------ session and texts
  function applySession() {
    var lobby = document.getElementById("lobby");
    var colors = { WindowColor: "--ch-frame", WindowTextColor: "--ch-frame-text", ButtonColor: "--ch-button",
      ButtonTextColor: "--ch-button-text", ButtonBorderColor: "--ch-button-border", ListColor: "--ch-list",
      ListTextColor: "--ch-list-text" };
    Object.keys(colors).forEach(function (name) {
      var color = core.safeColor(session[name]);
      if (color) lobby.style.setProperty(colors[name], color);
    });
    var bg = core.safeColor(session.BackgroundColor);
    if (bg) document.getElementById("client_div").style.backgroundColor = bg;
    $("#site_name").text(str(session.Site));
    lobby.setAttribute("data-lurking", yes(session.Lurking) ? "yes" : "no");
  }

  function applyTexts() {
    $("#client_div [data-text]").each(function () {
      $(this).text(T(this.getAttribute("data-text")));
    });
    $("#login_button").text(player ? T("LobbyMenuAccountLogout") : T("LobbyMenuAccountLogin"));
    $("#lobby_chat_input").attr("placeholder", T("LobbyCaptionChat"));
    $("#client_div [data-placeholder]").each(function () {
      this.setAttribute("placeholder", T(this.getAttribute("data-placeholder")));
      this.setAttribute("aria-label", T(this.getAttribute("data-placeholder")));
    });
    if (!player) renderPlayerCard();
    fullscreenChanged();
    renderGames();
    renderLogins();
  }

  function setLoggedOut() {
    dropAllTables();
    notesPacket = null;
    tablesSitting = [];
    tablesWaiting = [];
    selected = { ring: "", tournaments: "", sitandgo: "" };
    selectedPlayers = { table: "", players: [], waiting: 0 };
    player = "";
    seed = "";
    account = {};
    perms = {};
    notes = { notes: {}, labels: null };
    var lobby = document.getElementById("lobby");
    if (lobby) lobby.setAttribute("data-login", "out");
    $("#login_button").text(T("LobbyMenuAccountLogin"));
    $("#lobby_chat_input").prop("disabled", true);
    ring = new core.LobbyGrid(core.RING_COLUMNS);
    tournaments = new core.LobbyGrid(core.TOURNAMENT_COLUMNS);
    logins = new core.LoginsList();
    renderPlayerCard();
    renderLogins();
  }

  function renderPlayerCard() {
    var avatar = document.getElementById("player_avatar");
    if (!avatar) return;
    avatar.textContent = "";
    // A guest has no avatar yet: the strip of avatars waits for a login.
    if (player) avatar.appendChild(avatarNode(account.Avatar, 48));
    avatar.classList.toggle("ch-avatar-guest", !player);
    $("#player_name").text(player || T("LobbyMenuAccountLogin"));
    var note = player ? [str(account.RealName), str(account.Location)].filter(Boolean).join(", ") :
      session && yes(session.NewAccounts) ? T("LobbyMenuAccountCreate") : "";
    $("#player_note").text(note);
    var b = account.balance;
    var line = "";
    if (player && b) {
      line = money(b.Available, true);
      if (session && yes(session.Secondary)) line += "  ·  " + money(b.Available2, false);
    }
    $("#player_balance").text(line);
  }

  // The server keeps its sounds by file name ("login.ogg", "login.mp3"). The mute switch holds
  // for every table and is kept in the browser.
  var muted = (function () {
    try { return window.localStorage.getItem("cardhall.mute") === "1"; } catch (e) { return false; }
  })();
  var soundLog = [];

  function setMuted(on) {
    muted = !!on;
    try { window.localStorage.setItem("cardhall.mute", muted ? "1" : "0"); } catch (e) { /* private mode */ }
    Array.prototype.forEach.call(document.querySelectorAll(".ch-sound-switch"), drawSoundSwitch);
  }

  function drawSoundSwitch(b) {
    b.setAttribute("aria-pressed", muted ? "true" : "false");
    b.setAttribute("data-muted", muted ? "yes" : "no");
    b.textContent = muted ? "\uD83D\uDD07" : "\uD83D\uDD0A";
  }

  function soundSwitch() {
    var b = el("button", "ch-button ch-button-quiet ch-sound-switch");
    b.type = "button";
    b.title = T("LobbyMenuOptionsSound");
    b.setAttribute("aria-label", T("LobbyMenuOptionsSound"));
    b.addEventListener("click", function () { setMuted(!muted); });
    drawSoundSwitch(b);
    return b;
  }

  // Each sound is fetched once (its URL carries the sounds' checksum, so the browser keeps it) and
  // played again from the same element; one still playing gets a copy for the overlap.
  var soundFiles = {};
  var soundType = "";
  function playSound(name) {
    if (muted) return;
    soundLog.push(name);
    if (soundLog.length > 100) soundLog.shift();
    try {
      if (!soundType) soundType = new Audio().canPlayType("audio/ogg") ? ".ogg" : ".mp3";
      var audio = soundFiles[name];
      if (!audio) {
        audio = soundFiles[name] = new Audio(soundUrl(name + soundType));
        audio.preload = "auto";
      }
      if (!audio.paused && !audio.ended) audio = audio.cloneNode();
      else audio.currentTime = 0;
      audio.volume = 0.5;
      var played = audio.play();
      if (played && played.catch) played.catch(function () {});
    } catch (e) {
      // no sound is no fault
    }
  }

  // ------------------------------------------------------------------ lobby grids
  function ringColumns() {
    return [
      { title: T("LobbyColumnRingID"), key: "ID", value: function (r) { return str(r.ID); }, name: true },
      { title: T("LobbyColumnRingGame"), key: "Game", value: function (r) { return str(r.Game); } },
      { title: T("LobbyColumnRingStakes"), key: "Stakes", num: true,
        value: function (r) { return money(r.StakesLo, !isSecondary(r)) + " / " + money(r.StakesHi, !isSecondary(r)); },
        sortValue: function (r) { return Number(r.StakesHi) || 0; } },
      { title: T("LobbyColumnRingBuyIn"), key: "BuyIn", num: true,
        value: function (r) { return money(r.BuyinMin, !isSecondary(r)) + " – " + money(r.BuyinMax, !isSecondary(r)); },
        sortValue: function (r) { return Number(r.BuyinMin) || 0; } },
      { title: T("LobbyColumnRingSeats"), key: "Seats", num: true, value: function (r) { return str(r.Seats); } },
      { title: T("LobbyColumnRingPlay"), key: "Players", num: true, value: function (r) { return str(r.Players); } },
      { title: T("LobbyColumnRingWait"), key: "Waiting", num: true, value: function (r) { return str(r.Waiting); } }
    ];
  }

  function tournamentColumns(sitAndGo) {
    return [
      { title: T(sitAndGo ? "LobbyColumnSnGID" : "LobbyColumnTrnyID"), key: "ID", value: function (r) { return str(r.ID); }, name: true },
      { title: T("LobbyColumnTrnyGame"), key: "Game", value: function (r) { return str(r.Game); } },
      { title: T("LobbyColumnTrnyBuyIn"), key: "Buyin", num: true,
        value: function (r) { return money(r.Buyin, !isSecondary(r)) + " + " + money(r.EntryFee, !isSecondary(r)); },
        sortValue: function (r) { return (Number(r.Buyin) || 0) + (Number(r.EntryFee) || 0); } },
      { title: T("LobbyColumnTrnyTS"), key: "TS", num: true, value: function (r) { return str(r.TS); } },
      // While a run plays (STARTS tells its players) the registrations are for the next run.
      { title: T("LobbyColumnTrnyReg"), key: "Reg", num: true,
        value: function (r) { return yes(r.Running) ? T("LobbyRegNext", str(r.Reg)) : str(r.Reg); },
        sortValue: function (r) { return Number(r.Reg) || 0; } },
      { title: T("LobbyColumnTrnyStarts"), key: "Starts", value: tourneyStatus,
        sortValue: function (r) { return str(r.StartsSort) || str(r.Starts); } }
    ];
  }

  function isSecondary(row) {
    return str(row.Primary) === "No";
  }

  // The rows of the tab, through the lobby's filters (or all of the tab's without them).
  function currentRows(unfiltered) {
    if (tab === "ring") return ring.list();
    var sng = tab === "sitandgo";
    return tournaments.list(function (r) {
      return (params.sitAndGoTab === "Yes" ? yes(r.SnG) === sng : true) && (unfiltered || core.tourneyFilter(r, trnyFilter));
    });
  }

  function renderGames() {
    var head = document.querySelector("#games_grid thead tr");
    var body = document.getElementById("games_body");
    if (!head || !body) return;
    var columns = tab === "ring" ? ringColumns() : tournamentColumns(tab === "sitandgo");
    var order = sort[tab];
    head.textContent = "";
    columns.forEach(function (c) {
      var th = el("th", (c.num ? "ch-num" : "") + (c.name ? " ch-col-name" : ""), c.title);
      th.setAttribute("data-col", c.key);
      if (order.key === c.key) th.setAttribute("data-sort", order.desc ? "desc" : "asc");
      th.addEventListener("click", function () {
        sort[tab] = { key: c.key, desc: order.key === c.key ? !order.desc : false };
        renderGames();
      });
      head.appendChild(th);
    });
    var sortColumn = columns.filter(function (c) { return c.key === order.key; })[0] || columns[0];
    var key = sortColumn.sortValue || function (r) {
      var v = sortColumn.value(r);
      return sortColumn.num && v !== "" && !isNaN(Number(v)) ? Number(v) : v;
    };
    var rows = core.sortRows(currentRows(), key, order.desc);
    var focused = document.activeElement && document.activeElement.parentNode === body ?
      document.activeElement.getAttribute("data-id") : null;
    body.textContent = "";
    var chosen = rows.some(function (r) { return selected[tab] === str(r.ID); });
    rows.forEach(function (r, n) {
      var tr = el("tr");
      tr.setAttribute("data-id", str(r.ID));
      // One stop in the tab order for the grid: the selected row (or the first); the arrow keys
      // move along the rows, Enter opens one.
      tr.tabIndex = (chosen ? selected[tab] === str(r.ID) : n === 0) ? 0 : -1;
      tr.setAttribute("aria-selected", selected[tab] === str(r.ID) ? "true" : "false");
      columns.forEach(function (c) {
        var td = tr.appendChild(el("td", c.num ? "ch-num" : (c.name ? "ch-col-name" : ""), c.value(r)));
        td.setAttribute("data-col", c.key);
        // A table or tournament behind a password carries the lock.
        if (c.name && /^Yes/.test(str(r.Password))) {
          var lock = el("span", "ch-lock");
          sprite(lock, "TableIcons", 1, 0, 16, 1, 14, 14);
          td.insertBefore(lock, td.firstChild);
        }
      });
      if (selected[tab] === str(r.ID)) tr.classList.add("ch-selected");
      tr.addEventListener("click", function () { chooseRow(tr); });
      tr.addEventListener("dblclick", function () {
        if (tab === "ring") openRingTable(str(r.ID));
        else send("TableInfo", { Table: str(r.ID), Type: "T" });
      });
      tr.addEventListener("keydown", function (e) {
        var to = null;
        if (e.key === "ArrowDown") to = tr.nextSibling;
        else if (e.key === "ArrowUp") to = tr.previousSibling;
        else if (e.key === "Home") to = body.firstChild;
        else if (e.key === "End") to = body.lastChild;
        else if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          chooseRow(tr);
          if (tab === "ring") openRingTable(str(r.ID));
          else send("TableInfo", { Table: str(r.ID), Type: "T" });
          return;
        }
        if (!to) return;
        e.preventDefault();
        chooseRow(to);
        to.focus();
      });
      body.appendChild(tr);
      if (focused === str(r.ID)) tr.focus();
    });
    var message = document.getElementById("games_message");
    if (message) message.style.display = rows.length ? "none" : "flex";
    // An empty grid says so once the lobby is there: nothing open, or nothing through the filters.
    var empty = core.emptyGridKey(tab, rows.length ? rows.length : currentRows(true).length, rows.length);
    if (empty && state === "open") $("#games_message_text").text(T(empty));
    renderLobbyActions();
  }

  function chooseRow(tr) {
    var body = document.getElementById("games_body");
    Array.prototype.forEach.call(body.childNodes, function (row) {
      row.classList.toggle("ch-selected", row === tr);
      row.tabIndex = row === tr ? 0 : -1;
      row.setAttribute("aria-selected", row === tr ? "true" : "false");
    });
    selected[tab] = tr.getAttribute("data-id");
    renderLobbyActions();
    if (tab === "ring") selectRing(selected[tab]);
    else selectTourney(selected[tab]);
  }

  // The players of the cash game selected in the lobby ("GameSelected" asks the server for its
  // "PlayerInfo" and "Waiting", and for their updates while it stays selected).
  var selectedPlayers = { table: "", players: [], waiting: 0 };

  function selectRing(id) {
    if (selectedPlayers.table === id) return;
    selectedPlayers = { table: id, players: [], waiting: 0 };
    send("GameSelected", { Table: id, Type: "R" });
    renderTableCard();
  }

  handlers.PlayerInfo = function (p) {
    if (str(p.Type) === "T") tourneyPlayerInfo(p);
    if (str(p.Type) !== "R" || str(p.Table) !== selectedPlayers.table) return;
    var names = Array.isArray(p.Player) ? p.Player : [];
    var chips = Array.isArray(p.Chips) ? p.Chips : [];
    selectedPlayers.players = names.slice(0, core.MAX_SEATS).map(function (name, i) {
      return { name: str(name), chips: core.parseTable({ Seats: 2, Chips: [chips[i]] }).Seats[0].Chips };
    });
    renderTableCard();
  };

  handlers.Waiting = function (p) {
    if (str(p.Type) === "T") tourneyWaiting(p);
    if (str(p.Type) !== "R" || str(p.Table) !== selectedPlayers.table) return;
    selectedPlayers.waiting = Array.isArray(p.Wait) ? p.Wait.length : 0;
    renderTableCard();
  };

  function renderTableCard() {
    var card = document.getElementById("table_card");
    if (!card) return;
    var row = ring.rows[selectedPlayers.table];
    card.style.display = row && tab === "ring" ? "block" : "none";
    if (!row) return;
    $("#table_card_name").text(selectedPlayers.table);
    $("#table_card_waiting").text(selectedPlayers.waiting ? "(" + T("LobbyColumnRingWait") + " " + selectedPlayers.waiting + ")" : "");
    var list = document.getElementById("table_card_players");
    list.textContent = "";
    selectedPlayers.players.forEach(function (pl) {
      var item = el("div", "ch-table-player");
      item.appendChild(el("span", "ch-player-name", pl.name));
      item.appendChild(el("span", "ch-table-player-chips", money(pl.chips, !isSecondary(row))));
      list.appendChild(item);
    });
    if (!selectedPlayers.players.length) list.appendChild(el("div", "ch-table-player ch-table-player-none", "–"));
  }

  function renderLobbyActions() {
    var id = tab === "ring" && ring.rows[selected.ring] ? selected.ring : "";
    var tid = selectedTourney();
    var trow = tournaments.rows[tid] || {};
    selectTourney(tid);
    var online = state === "open";
    $("#observe_button").prop("disabled", !online || !(id || (tid && (yes(trow.Running) || isPlaying(tid)))));
    $("#info_button").prop("disabled", !online || !(id || tid));
    $("#info_button").text(T(tab === "ring" ? "LobbyButtonRingInfo" : tab === "sitandgo" ? "LobbyButtonSnGInfo" : "LobbyButtonTrnyInfo"));
    var reg = document.getElementById("register_button");
    if (reg) {
      var registered = !!tid && isRegistered(tid);
      var open = !!tid && online && !isPlaying(tid) && (registered || (!yes(trow.PreReg) && (!yes(trow.Running) || trny.lateReg)));
      reg.style.display = open ? "" : "none";
      reg.textContent = T(registered ? "LobbyButtonTrnyUnregister" : yes(trow.Running) ? "LobbyButtonTrnyRegLate" : "LobbyButtonTrnyRegister");
    }
    var code = document.getElementById("startcode_button");
    if (code) code.style.display = tid && online && yes(trow.StartCode) && !yes(trow.Running) ? "" : "none";
    $("#trny_filters").css("display", tab === "ring" ? "none" : "flex");
    document.querySelector(".ch-games").setAttribute("data-filters", tab === "ring" ? "no" : "yes");
    var open = tables[core.tableKey(id, "R")];
    var wait = document.getElementById("wait_button");
    if (wait) {
      var offered = !!id && state === "open" && waitingOffered(id, open ? isSeated(open) : tablesSitting.map(str).indexOf("R" + id) >= 0);
      wait.style.display = offered ? "" : "none";
      wait.textContent = T(isWaiting(id) ? "LobbyButtonRingUnjoin" : "LobbyButtonRingJoin");
    }
    renderTableCard();
  }

  // ------------------------------------------------------------------ tournaments in the lobby
  // The tournament selected on its tab: "GameSelected" brings its players ("PlayerInfo") and its
  // waiting list ("Waiting") and their updates, "TableSelect" the players at each of its tables.
  var trny = { id: "", players: [], waiting: [], counts: [], time: "", lateReg: false, rowKey: "" };
  var trnyFilter = { text: "", hideRunning: false, hideFull: false, currency: "" };
  var pendingOpens = {}; // tables the page asked to open itself (any other "OpenTable" seats the player)
  var results = []; // the player's finishes seen at tournament tables, for the result message

  function selectedTourney() {
    return tab !== "ring" && tournaments.rows[selected[tab]] ? selected[tab] : "";
  }

  function isRegistered(id) {
    return tablesWaiting.map(str).indexOf("T" + id) >= 0;
  }

  function isPlaying(id) {
    return tablesSitting.map(str).indexOf("T" + id) >= 0;
  }

  function selectTourney(id) {
    if (trny.id === id) return;
    trny = { id: id, players: [], waiting: [], counts: [], time: "", lateReg: false, rowKey: "" };
    if (id) {
      send("GameSelected", { Table: id, Type: "T", SnG: str((tournaments.rows[id] || {}).SnG) || "No" });
      send("TableSelect", { Table: id });
    }
    renderTrnyCard();
  }

  // A row that changed how it runs (started, more tables, over) has other tables now: asked again.
  function tourneyRowChanged() {
    var row = tournaments.rows[trny.id];
    if (!row) return;
    var key = [row.Running, row.Tables, row.Starts].map(str).join("|");
    if (trny.rowKey && trny.rowKey !== key) send("TableSelect", { Table: trny.id });
    trny.rowKey = key;
  }

  function tourneyPlayerInfo(p) {
    if (str(p.Table) !== trny.id) return;
    trny.players = core.tourneyPlayers(p);
    trny.time = str(p.Time);
    renderTrnyCard();
  }

  function tourneyWaiting(p) {
    if (str(p.Table) !== trny.id) return;
    trny.waiting = core.tourneyWaiting(p);
    trny.lateReg = yes(p.LateReg);
    renderTrnyCard();
    renderLobbyActions();
  }

  handlers.TableSelect = function (p) {
    if (str(p.Name) !== trny.id) return;
    trny.counts = (Array.isArray(p.Players) ? p.Players.slice(0, 2000) : []).map(function (n) { return parseInt(n, 10) || 0; });
    renderTrnyCard();
  };

  function tourneyStatus(row) {
    var starts = str(row.Starts);
    if (starts === "Time") {
      var when = core.utcDate(str(row.StartTime) + ":00");
      return T("StatusStartsTime", when ? when.toLocaleString([], { dateStyle: "short", timeStyle: "short" }) : str(row.StartTime));
    }
    return core.lobbyStatus(starts);
  }

  function renderTrnyCard() {
    var card = document.getElementById("trny_card");
    if (!card) return;
    var id = selectedTourney();
    var row = tournaments.rows[id];
    card.style.display = row ? "flex" : "none";
    if (!row || trny.id !== id) {
      fitLobbySide();
      return;
    }
    $("#trny_card_name").text(id);
    $("#trny_card_status").text(tourneyStatus(row));
    var mine = player ? trny.waiting.filter(function (w) { return w.name.toLowerCase() === player.toLowerCase(); })[0] : null;
    var startNow = document.getElementById("trny_startnow");
    startNow.style.display = mine && !yes(row.Running) && Number(row.StartMin) > 0 ? "" : "none";
    startNow.querySelector("input").checked = !!(mine && mine.vote);
    var tablesBox = document.getElementById("trny_card_tables");
    tablesBox.textContent = "";
    trny.counts.forEach(function (count, i) {
      if (!count) return;
      var b = el("button", "ch-button ch-button-quiet ch-trny-table", T("LobbyColumnTrnyTable") + " " + (i + 1) + " · " + count);
      b.type = "button";
      b.setAttribute("data-number", String(i + 1));
      b.addEventListener("click", function () { openTourneyTable(id, i + 1); });
      tablesBox.appendChild(b);
    });
    var list = document.getElementById("trny_card_players");
    list.textContent = "";
    var running = trny.players.length > 0;
    (running ? trny.players : trny.waiting).slice(0, 300).forEach(function (pl) {
      var item = el("div", "ch-table-player" + (pl.finished ? " ch-trny-out" : ""));
      item.setAttribute("data-player", pl.name);
      if (running) item.appendChild(el("span", "ch-trny-rank", pl.rank ? "#" + pl.rank : ""));
      item.appendChild(el("span", "ch-player-name", pl.name + (pl.vote ? " *" : "")));
      if (running) item.appendChild(el("span", "ch-table-player-chips", pl.finished ? "" : core.amountText(pl.chips)));
      list.appendChild(item);
    });
    if (!list.firstChild) list.appendChild(el("div", "ch-table-player ch-table-player-none", "–"));
    fitLobbySide();
  }

  // The side's cards share a phone's little room: the selected tournament's card is whole, its
  // players as many whole rows as it has room for (the rest scrolled to), and upright the grid ends
  // above the side, which grows for the card. Drawn again whenever the card or the window changes.
  function fitLobbySide() {
    var lobby = document.getElementById("lobby");
    var card = document.getElementById("trny_card");
    if (!lobby || !card) return;
    var shown = card.style.display !== "none";
    lobby.setAttribute("data-trny", shown ? "yes" : "no");
    var list = document.getElementById("trny_card_players");
    var games = lobby.querySelector(".ch-games");
    list.style.maxHeight = "";
    games.style.bottom = "";
    if (!shown) return;
    var rows = list.children;
    if (rows.length > 1 && list.scrollHeight > list.clientHeight + 1) {
      var step = rows[1].offsetTop - rows[0].offsetTop, gap = step - rows[0].offsetHeight;
      if (step > 0) list.style.maxHeight = Math.max(1, Math.floor((list.clientHeight + gap) / step)) * step - gap + "px";
    }
    if (lobby.getAttribute("data-layout") === "tall") {
      var side = lobby.querySelector(".ch-side");
      games.style.bottom = (parseFloat(window.getComputedStyle(side).bottom) || 0) + side.offsetHeight + 8 + "px";
    }
  }

  // The lobby's register button: register (after the price is shown), register late, or unregister.
  function registerClicked() {
    var id = selectedTourney();
    if (!id) return;
    if (!player) {
      showLogin("", "");
      return;
    }
    if (isRegistered(id)) {
      var row = tournaments.rows[id] || {};
      openDialog("unregister", T("LobbyButtonTrnyUnregister"), function (d) {
        d.body.appendChild(el("div", "ch-markup", id));
        if (/^Yes/.test(str(row.Password))) field(d, "password", T("PasswordPrompt", id), "password", "", { maxLength: 100 });
      }, [{ text: T("LobbyButtonTrnyUnregister"), primary: true, id: "ok", action: function (d) {
        unregistering[id] = "asked";
        send("Unregister", { Table: id, Type: "T", Password: value(d, "password") });
      } }, { text: T("DialogCancel") }]);
      return;
    }
    send("RegisterRequest", { Table: id });
  }

  // What a registration costs, before the player confirms it: the buy-in and fee or a ticket, his
  // balance in the tournament's currency and, for a tournament behind a password, the password.
  handlers.RegisterRequest = function (p) {
    var id = str(p.Table);
    var primary = str(p.Primary) !== "No";
    var buyIn = Number(p.BuyIn), balance = Number(p.Balance) || 0;
    var ticket = str(p.Ticket), hasTicket = yes(p.HasTicket), required = yes(p.TicketRequired);
    var choose = hasTicket && buyIn >= 0 && !required;
    openDialog("register", T("BuyInTourney") + ": " + id, function (d) {
      var figures = el("div", "ch-register-figures");
      if (buyIn >= 0) figures.appendChild(el("div", "ch-register-price", T("BuyInTotal", money(buyIn, primary))));
      if (ticket) figures.appendChild(el("div", "ch-register-ticket", T(hasTicket ? "BuyInHasTicket" : "BuyInTicket", ticket)));
      d.body.appendChild(figures);
      if (choose) {
        field(d, "pay", T("BuyInSelect"), "select", "ticket", [["ticket", T("BuyInUseTicket", ticket)],
          ["pay", T("BuyInPay", money(buyIn, primary), money(balance, primary))]]);
      }
      if (yes(p.Password)) field(d, "password", T("PasswordPrompt", id), "password", "", { maxLength: 100 });
      d.body.appendChild(el("div", "ch-buyin-balance", T("BuyInBalance", money(balance, primary))));
      if (required && !hasTicket) d.showError(T("BuyInTicket", ticket));
      else if (buyIn > balance && !(hasTicket && !choose)) d.showError(T("BuyInChips"));
    }, [{ text: T("LobbyButtonTrnyRegister"), primary: true, id: "ok", action: function (d) {
      var pay = choose && value(d, "pay") === "pay";
      send(pay ? "RegisterPay" : "Register", { Table: id, Type: "T", Password: value(d, "password"), IgnoreTicket: pay ? "Yes" : "No" });
    } }, { text: T("DialogCancel") }]);
  };

  function showStartCode() {
    var id = selectedTourney();
    if (!id) return;
    openDialog("startcode", T("LobbyMenuOptionsStart") + ": " + id, function (d) {
      var code = field(d, "code", T("StartCodeTitle"), "text", "", { maxLength: 9 });
      code.inputMode = "numeric";
    }, [{ text: T("DialogOK"), primary: true, id: "ok", action: function (d) {
      send("StartCode", { Table: id, Type: "T", Code: value(d, "code").trim() });
    } }, { text: T("DialogCancel") }]);
  }

  function openTourneyTable(id, number) {
    if (!number) return;
    var name = id + " - Table " + number;
    var key = core.tableKey(name, "T");
    if (tables[key]) {
      showTable(key);
      return;
    }
    pendingOpens[key] = true;
    send("OpenTable", { Table: name, Type: "T", Password: "" });
  }

  // Observe from the lobby: the player's own table, else the first table with players.
  function observeTourney() {
    var id = selectedTourney();
    if (!id) return;
    var me = player ? trny.players.filter(function (pl) { return pl.name.toLowerCase() === player.toLowerCase() && pl.table; })[0] : null;
    var first = 0;
    trny.counts.some(function (count, i) { if (count) first = i + 1; return count > 0; });
    openTourneyTable(id, me ? me.table : first || 1);
  }

  // The tournament's window of information: its description (structure, payouts, levels), its
  // players and its tables.
  function showTourneyInfo(id, info) {
    openDialog("trnyinfo", T("LobbyButtonTrnyInfo") + ": " + id, function (d) {
      if (info.desc) d.body.appendChild(el("div", "ch-info-desc", info.desc));
      // The rules on one side; on the other what a player looks for first: the payouts and the
      // levels, then the entrants and the tables.
      var grid = el("div", "ch-trny-info");
      grid.appendChild(infoNode(info.lines, ["pairs"]));
      var side = el("div", "ch-trny-info-side");
      side.appendChild(infoNode(info.lines, ["payouts", "levels"]));
      if (trny.id === id) {
        var running = trny.players.length > 0;
        side.appendChild(el("div", "ch-info-head", T(running ? "LobbyCaptionPlayers" : "LobbyColumnTrnyWaiting") +
          " (" + (running ? trny.players : trny.waiting).length + ")"));
        var table = el("table", "ch-table");
        var head = el("tr");
        (running ? ["LobbyColumnTrnyRank", "LobbyColumnTrnyPlayer", "LobbyColumnTrnyTable", "LobbyColumnTrnyChips"] :
          ["LobbyColumnTrnyPlayer"]).forEach(function (k, i) { head.appendChild(el("th", i > 1 ? "ch-num" : "", T(k))); });
        table.appendChild(head);
        (running ? trny.players : trny.waiting).slice(0, 500).forEach(function (pl) {
          var tr = el("tr");
          if (running) tr.appendChild(el("td", "", pl.rank ? "#" + pl.rank : ""));
          tr.appendChild(el("td", "", pl.name));
          if (running) {
            tr.appendChild(el("td", "ch-num", pl.table ? String(pl.table) : ""));
            tr.appendChild(el("td", "ch-num", pl.finished ? "" : core.amountText(pl.chips)));
          }
          table.appendChild(tr);
        });
        var scroll = el("div", "ch-scroll");
        scroll.appendChild(table);
        side.appendChild(scroll);
        var counts = trny.counts.filter(Boolean).length;
        if (counts) {
          side.appendChild(el("div", "ch-info-head", T("TrnyTables") + " (" + counts + ")"));
          var box = el("div", "ch-trny-tables");
          trny.counts.forEach(function (count, i) {
            if (!count) return;
            var b = el("button", "ch-button ch-button-quiet ch-trny-table", T("LobbyColumnTrnyTable") + " " + (i + 1) + " · " + count);
            b.type = "button";
            b.addEventListener("click", function () {
              closeDialog("trnyinfo");
              openTourneyTable(id, i + 1);
            });
            box.appendChild(b);
          });
          side.appendChild(box);
        }
      }
      grid.appendChild(side);
      d.body.appendChild(grid);
    });
  }

  // ------------------------------------------------------------------ tournaments at the table
  // A tournament table's strip: the level and its clock, the next break, the players left and the
  // player's rank; a break lies over the felt with its end-break vote and the add-on; the chop box
  // sits with the seat's controls; the rebuy offer comes as the hand's buttons.
  var trnyTimer = null;

  function tourneyTick() {
    var any = false;
    Object.keys(tables).forEach(function (k) {
      var t = tables[k];
      if (t.type !== "T") return;
      any = true;
      drawLevelClock(t);
      drawBreakAt(t);
      // The first hand's coming ends the start's word, which may change the height of a phone's band.
      if (fitStrip(t)) layoutTable(t);
    });
    clearTimeout(trnyTimer);
    trnyTimer = any ? setTimeout(tourneyTick, 1000) : null;
  }

  function levelLeft(t) {
    if (!t.level) return 0;
    return t.paused ? t.levelLeft : Math.max(0, t.levelLeft - (Date.now() - t.levelAt) / 1000);
  }

  // Before a run's first deal no level is told yet (the first hand brings its clock): the strip
  // shows the first level and its stakes from the tournament's information, and that the first
  // hand is coming, while the run is in its start. Null at any other time (a player seated later
  // waits for his table's next hand).
  function startingLevel(t) {
    if (t.type !== "T" || t.level || t.closed || !t.info) return null;
    var at = core.tourneyTable(t.name);
    var row = at && tournaments.rows[at.id];
    if (!row || yes(row.Running)) return null;
    return core.tourneyLevel(t.info.lines, 1);
  }

  function drawLevelClock(t) {
    var node = t.win.querySelector(".ch-trny-level");
    if (!node) return;
    var start = startingLevel(t);
    node.textContent = t.level ? T("GameLevelTimer", String(t.level), core.clockText(levelLeft(t))) : start ? start.name : "";
    node.classList.toggle("ch-trny-paused", !!t.paused);
    t.win.querySelector(".ch-trny-coming").textContent = start ? T("TrnyFirstHand") : "";
    // The table's banner has no stakes until its first level: the information's stakes stand in.
    var first = !t.stakes && (start || t.level === 1) ? core.tourneyLevel(t.info && t.info.lines, 1) : null;
    t.win.querySelector(".ch-trny-stakes").textContent = t.stakes || (first ? first.stakes : "");
  }

  // The next break counts down from the last statistics (they come once a hand) with the level
  // clock, and stops with it; the strip shows the time to go, nothing once it is due.
  function drawBreakAt(t) {
    var node = t.win.querySelector(".ch-trny-break-at");
    if (!node) return;
    var st = currentStats(t);
    var left = core.countdownSeconds(st.nextBreak);
    if (left >= 0 && !t.paused) left = Math.max(0, left - (Date.now() - (t.statsAt || Date.now())) / 1000);
    var text = left < 0 ? st.nextBreak : left >= 1 ? core.clockText(left) : "";
    node.textContent = text ? st.labels.nextBreak + " " + text : "";
    // No break to come (a word, not a time): a phone's narrow strip leaves it out.
    node.classList.toggle("ch-trny-nobreak", left < 0);
  }

  function currentStats(t) {
    var own = !!isSeated(t) && !!(t.stats && t.stats.length);
    return core.tourneyStats(own ? t.stats : t.obsStats, own);
  }

  function onBreak(t) {
    return !!t.middle && (t.paused || t.openBreak);
  }

  function makeTourneyParts(t) {
    var strip = el("div", "ch-trny-strip");
    strip.appendChild(el("span", "ch-trny-level", ""));
    strip.appendChild(el("span", "ch-trny-stakes", ""));
    strip.appendChild(el("span", "ch-trny-coming", ""));
    strip.appendChild(el("span", "ch-trny-break-at", ""));
    strip.appendChild(el("span", "ch-trny-remaining", ""));
    strip.appendChild(el("span", "ch-trny-myrank", ""));
    // The statistics' switch: on the strip, or (a phone held sideways, whose strip keeps to one
    // low row) in the head with the window's other buttons.
    [["ch-trny-stats-switch", strip], ["ch-button ch-button-quiet ch-table-stats", t.win.querySelector(".ch-table-head")]].forEach(function (at) {
      var stats = el("button", at[0], T("TableCaptionStatistics"));
      stats.type = "button";
      stats.addEventListener("click", function () {
        t.showStats = !t.showStats;
        renderTourney(t);
      });
      if (at[1] === strip) strip.appendChild(stats);
      else at[1].insertBefore(stats, at[1].querySelector(".ch-table-info"));
    });
    // Over the felt on a computer's screen; on a phone a band of its own above it (layoutTable).
    t.win.appendChild(strip);
    t.stage.appendChild(el("pre", "ch-trny-stats"));
    var pause = el("div", "ch-trny-break ch-flow");
    pause.appendChild(el("div", "ch-trny-break-title", ""));
    pause.appendChild(el("div", "ch-trny-break-level", ""));
    var vote = el("label", "ch-table-check ch-trny-endbreak");
    var box = el("input", "ch-check");
    box.type = "checkbox";
    box.addEventListener("change", function () { send("EndBreakRequest", { Table: t.name, Checked: box.checked ? "Yes" : "No" }); });
    vote.appendChild(box);
    vote.appendChild(el("span", "", ""));
    pause.appendChild(vote);
    var addOn = el("button", "ch-button ch-button-primary ch-trny-addon", T("TrnyAddOn"));
    addOn.type = "button";
    addOn.addEventListener("click", function () { askAddOn(t); });
    pause.appendChild(addOn);
    t.stage.appendChild(pause);
    // The chop box and the resign control go with the seat's other controls.
    var controls = t.win.querySelector(".ch-table-controls");
    var chop = el("label", "ch-table-check ch-trny-chop");
    var chopBox = el("input", "ch-check");
    chopBox.type = "checkbox";
    chopBox.setAttribute("data-action", "chop");
    chopBox.addEventListener("change", function () { send("ICMChopRequest", { Table: t.name, Checked: chopBox.checked ? "Yes" : "No" }); });
    chop.appendChild(chopBox);
    chop.appendChild(el("span", "", ""));
    controls.appendChild(chop);
    if (yes(t.open.CanResign)) {
      var resign = el("button", "ch-button ch-button-quiet", T("TableMenuLeaveTourney"));
      resign.type = "button";
      resign.setAttribute("data-action", "resign");
      resign.addEventListener("click", function () {
        openDialog("resign", T("TableMenuLeaveTourney"), function (d) {
          d.body.appendChild(el("div", "ch-markup", T("MessageConfirmResign")));
        }, [{ text: T("TableMenuLeaveTourney"), primary: true, id: "ok", action: function () {
          send("ResignTournament", { Table: t.name });
        } }, { text: T("DialogCancel") }]);
      });
      controls.appendChild(resign);
    }
  }

  // On a phone a tournament table's strip is a band between the head and the felt, as high as its
  // texts and the statistics switch need (it wraps on a narrow screen): the stage starts below it.
  // True when the band's height changed.
  function fitStrip(t) {
    var strip = t.type === "T" && t.win.querySelector(".ch-trny-strip");
    if (!strip) return false;
    var band = t.win.getAttribute("data-layout") === "desk" ? 0 : strip.offsetHeight;
    if (t.band === band) return false;
    t.band = band;
    t.win.style.setProperty("--ch-strip", band + "px");
    return true;
  }

  function renderTourney(t) {
    if (t.type !== "T" || !t.win.querySelector(".ch-trny-strip")) return;
    var seated = isSeated(t);
    var st = currentStats(t);
    drawLevelClock(t);
    drawBreakAt(t);
    var q = function (sel) { return t.win.querySelector(sel); };
    q(".ch-trny-remaining").textContent = st.remaining ? st.labels.remaining + " " + st.remaining : "";
    q(".ch-trny-myrank").textContent = st.rank ? st.labels.rank + " " + st.rank : "";
    var lines = seated && t.stats && t.stats.length ? t.stats : t.obsStats || [];
    var stats = q(".ch-trny-stats");
    stats.textContent = lines.join("\n");
    stats.style.display = t.showStats && lines.length ? "block" : "none";
    Array.prototype.forEach.call(t.win.querySelectorAll(".ch-trny-stats-switch, .ch-table-stats"), function (b) {
      b.setAttribute("aria-pressed", t.showStats ? "true" : "false");
    });
    var breaking = onBreak(t);
    t.win.setAttribute("data-break", breaking ? "yes" : "no");
    var pause = q(".ch-trny-break");
    pause.style.display = breaking ? "flex" : "none";
    q(".ch-trny-break-title").textContent = t.middle || "";
    q(".ch-trny-break-level").textContent = t.level ? T("GameLevelTimer", String(t.level), core.clockText(levelLeft(t))) : "";
    var vote = q(".ch-trny-endbreak");
    vote.style.display = breaking && seated && t.endBreak ? "" : "none";
    vote.querySelector("span").textContent = t.endBreak || "";
    if (!breaking) vote.querySelector("input").checked = false;
    q(".ch-trny-addon").style.display = breaking && seated && t.addOnOffered ? "" : "none";
    var chop = q(".ch-trny-chop");
    chop.style.display = seated && t.chopCaption ? "" : "none";
    chop.querySelector("span").textContent = t.chopCaption || "";
    chop.querySelector("input").checked = !!(seated && t.state && t.state.Seats[seated - 1].Chop);
    // At a tournament table chips come only as a rebuy or an add-on, and the seat is left by resigning.
    q("[data-action=leave]").style.display = "none";
    q("[data-action=addchips]").style.display = Number(t.open.RebuyFee) > 0 ? "" : "none";
    if (fitStrip(t)) layoutTable(t);
  }

  // A rebuy asked for at the table (the table checks the threshold, the period and the balance).
  function askRebuy(t) {
    openDialog("rebuy", T("TableButtonRebuy"), function (d) {
      d.body.appendChild(markupNode(T("ChipsRebuy", money(t.open.RebuyFee, t.primary))));
    }, [{ text: T("TableButtonRebuy"), primary: true, id: "ok", action: function () {
      send("AddChips", { Table: t.name, Type: "T", Amount: "", AutoRebuy: "No" });
    } }, { text: T("DialogCancel") }]);
  }

  function askAddOn(t) {
    send("AddChips", { Table: t.name, Type: "T", Amount: "", AutoRebuy: "No" });
    t.addOnOffered = false;
    renderTourney(t);
  }

  handlers.LevelTimer = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.level = parseInt(p.Level, 10) || 0;
    t.levelLeft = Math.max(0, Number(p.Timer) || 0);
    t.levelAt = Date.now();
    t.paused = yes(p.Pause);
    if (!t.paused) {
      t.openBreak = false;
      t.addOnOffered = false;
    }
    renderTourney(t);
    tourneyTick();
  };

  handlers.ObserverStats = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.obsStats = Array.isArray(p.Line) ? p.Line.slice(0, 50).map(str) : [];
    if (!isSeated(t) || !(t.stats && t.stats.length)) t.statsAt = Date.now();
    renderTourney(t);
  };

  handlers.ICMChop = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.chopCaption = str(p.Caption);
    if (t.state) core.runTwiceSeats(p.Seats, t.state.Count).forEach(function (on, i) { t.state.Seats[i].Chop = on; });
    renderTourney(t);
  };

  handlers.EndBreak = function (p) {
    var t = tableOf(p);
    if (!t) return;
    t.endBreak = str(p.Caption);
    renderTourney(t);
  };

  // The chop offer: the shares each player would take now; the answer goes back as ICMChopSelect.
  handlers.ICMChopCalc = function (p) {
    var t = tableOf(p);
    var offer = core.chopOffer(p);
    if (!offer.show) {
      closeDialog("chop");
      return;
    }
    var name = str(p.Table);
    if (t && t.key !== shownTable) showTable(t.key);
    openDialog("chop", T("ChopCaption"), function (d) {
      var grid = el("div", "ch-chop");
      var payouts = el("table", "ch-table");
      var head = el("tr");
      head.appendChild(el("th", "", T("ChopPlace")));
      head.appendChild(el("th", "ch-num", T("ChopPayout")));
      payouts.appendChild(head);
      offer.payouts.forEach(function (amount, i) {
        var tr = el("tr");
        tr.appendChild(el("td", "", "#" + (i + 1)));
        tr.appendChild(el("td", "ch-num", amount));
        payouts.appendChild(tr);
      });
      grid.appendChild(payouts);
      var shares = el("table", "ch-table");
      head = el("tr");
      ["ChopPlayer", "ChopStack", "ChopChop"].forEach(function (k, i) { head.appendChild(el("th", i ? "ch-num" : "", T(k))); });
      shares.appendChild(head);
      offer.players.forEach(function (pl) {
        var tr = el("tr", player && pl.name.toLowerCase() === player.toLowerCase() ? "ch-chop-mine" : "");
        tr.appendChild(el("td", "", pl.name));
        tr.appendChild(el("td", "ch-num", pl.stack));
        tr.appendChild(el("td", "ch-num", pl.chop));
        shares.appendChild(tr);
      });
      grid.appendChild(shares);
      d.body.appendChild(grid);
    }, [{ text: T("ChopAccept"), primary: true, id: "accept", action: function () {
      send("ICMChopSelect", { Table: name, Select: "Accept" });
    } }, { text: T("ChopDecline"), id: "decline", action: function () {
      send("ICMChopSelect", { Table: name, Select: "Decline" });
    } }]);
    playSound("beep");
  };

  // The add-on offered at the break: OK buys it at once; the strip's button does it later.
  handlers.MessageAddon = function (p) {
    var t = tableOf(p);
    if (!t) {
      handlers.Message(p);
      return;
    }
    t.addOnOffered = true;
    renderTourney(t);
    openDialog("addon", str(p.Title) || T("DialogMessage"), function (d) {
      d.body.appendChild(markupNode(p.Text));
    }, [{ text: T("DialogOK"), primary: true, id: "ok", action: function () { askAddOn(t); } }, { text: T("DialogCancel") }]);
  };

  // The player's own finish, as the table's system line tells it: the place and the prize won.
  function tourneyFinish(t, p) {
    if (!player || t.type !== "T") return;
    var place = core.finishPlace(p.Text, player);
    if (!place) return;
    var sender = str(p.Player).toLowerCase();
    if (sender === player.toLowerCase() || (t.state && t.state.Seats.some(function (s) { return s.Player.toLowerCase() === sender; }))) return;
    var id = (core.tourneyTable(t.name) || { id: t.name }).id;
    results.push({ tournament: id, place: place, text: str(p.Text) });
    if (results.length > 50) results.shift();
    openDialog("result", T("TrnyResultTitle") + ": " + id, function (d) {
      d.body.appendChild(el("div", "ch-result-place", "#" + place));
      d.body.appendChild(el("div", "ch-result-line", T("TrnyFinished", String(place))));
      d.body.appendChild(markupNode(p.Text));
    });
    send("Balance", {});
  }

  // A table the server opened by itself for a tournament seats the player there: the first table of
  // the run, or a move. The window of his former table of that tournament goes, so the page follows
  // him without a reload.
  function tourneySeated(key) {
    var t = tables[key];
    var here = core.tourneyTable(t.name);
    if (!here) return;
    Object.keys(tables).forEach(function (k) {
      var o = tables[k];
      if (k === key || o.type !== "T" || !o.byServer) return;
      var there = core.tourneyTable(o.name);
      if (there && there.id === here.id) closeTable(o);
    });
  }

  // ------------------------------------------------------------------ logged-in players
  function renderLogins() {
    var list = document.getElementById("players_list");
    if (!list) return;
    list.textContent = "";
    var rows = logins.rows.slice().sort(function (a, b) {
      return a.Player.toLowerCase().localeCompare(b.Player.toLowerCase());
    });
    rows.forEach(function (r) {
      var item = el("div", "ch-player");
      item.setAttribute("data-player", r.Player);
      var note = notes.notes[r.Player.toLowerCase()];
      var dot = el("span", "ch-note-dot");
      if (note && NOTE_COLORS[note.Color]) dot.style.backgroundColor = NOTE_COLORS[note.Color];
      item.appendChild(dot);
      item.appendChild(el("span", "ch-player-name", r.Player));
      var when = core.utcDate(r.Login);
      item.appendChild(el("span", "ch-player-time", when ? timeText(when) : ""));
      var where = [r.RealName, r.Location].filter(Boolean).join(", ");
      if (where) item.appendChild(el("span", "ch-player-where", where));
      item.title = where;
      item.addEventListener("click", function () {
        if (player) showNote(r.Player);
      });
      list.appendChild(item);
    });
    $("#players_count").text(rows.length ? "(" + rows.length + ")" : "");
    $("#connection_text").text(statusText());
    $("#connection").attr("title", statusText());
  }

  function timeText(date) {
    var h = date.getHours();
    var m = ("0" + date.getMinutes()).slice(-2);
    var twelve = str(clientSettings.TimeFormat12 || pset.TimeFormat12) === "Yes";
    if (!twelve) return ("0" + h).slice(-2) + ":" + m;
    return ((h + 11) % 12 + 1) + ":" + m + (h < 12 ? " am" : " pm");
  }

  // ------------------------------------------------------------------ lobby chat
  function addChatLine(p) {
    var name = str(p.Player);
    var note = notes.notes[name.toLowerCase()];
    if (note && note.Chat === "No") {
      if (str(pset.ChatBlockAsterisk) !== "Yes") return;
      p = { Player: name, Text: "***", Color: p.Color, Title: "" };
    }
    var box = document.getElementById("lobby_chat");
    var line = el("div", "ch-chat-line");
    if (str(clientSettings.LobbyChatTime || pset.LobbyChatTime) === "Yes") line.appendChild(el("span", "ch-chat-time", timeText(new Date())));
    if (str(p.Title)) line.appendChild(el("span", "ch-chat-title", "[" + str(p.Title) + "]"));
    var who = el("span", "ch-chat-player", name + ":");
    var color = core.safeColor(p.Color);
    if (color) who.style.color = color;
    line.appendChild(who);
    line.appendChild(el("span", "ch-chat-text", str(p.Text)));
    var atBottom = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
    box.appendChild(line);
    while (box.childNodes.length > 300) box.removeChild(box.firstChild);
    if (atBottom) box.scrollTop = box.scrollHeight;
  }

  function sendChat() {
    var input = document.getElementById("lobby_chat_input");
    var text = input.value.trim();
    if (!text) return;
    if (!player) {
      showMessage(T("DialogMessage"), T("MessageChatLogin"));
      return;
    }
    if (send("LobbyChat", { Text: text })) input.value = "";
  }

  // ------------------------------------------------------------------ login and logout
  function autoLogin() {
    if (!params.loginName) return;
    if (params.sessionKey) {
      pendingLogin = { player: str(params.loginName), password: "", seed: str(params.sessionKey), automatic: true };
      send("Login", { Player: str(params.loginName), SessionKey: str(params.sessionKey) });
    } else if (params.loginPassword) {
      login(str(params.loginName), str(params.loginPassword), "", true);
    } else {
      showLogin(str(params.loginName), "");
    }
  }

  function login(name, password, valCode, automatic) {
    pendingLogin = { player: name, password: password, valCode: str(valCode).trim().toUpperCase(), automatic: !!automatic };
    send("LoginRequest", { Player: name });
  }

  function showLogin(name, error, password) {
    var d = openDialog("login", T("LoginTitle"), function (d) {
      field(d, "player", T("LoginName"), "text", name, { maxLength: 12, autocomplete: "username" });
      field(d, "password", T("LoginPassword"), "password", password || "", { autocomplete: "current-password" });
      if (session && (yes(session.ValidateEmails) || yes(session.PasswordRecovery))) {
        field(d, "valcode", T("LoginValCode"), "text", "", { maxLength: 9 });
        var links = el("div", "ch-dialog-links");
        [["LoginResendVC", "ResendValCode", yes(session.ValidateEmails) || yes(session.PasswordRecovery)],
          ["LoginResetPW", "ResetPassword", yes(session.PasswordRecovery)]].forEach(function (l) {
          if (!l[2]) return;
          var a = el("button", "ch-link", T(l[0]));
          a.type = "button";
          a.setAttribute("data-button", l[1]);
          a.addEventListener("click", function () {
            var who = value(d, "player").trim();
            if (!who) d.showError(T("LoginNoName"));
            else send(l[1], { Player: who });
          });
          links.appendChild(a);
        });
        d.body.appendChild(links);
      }
    }, [
      { text: T("LoginTitle"), primary: true, id: "login", action: function (d) {
        var who = value(d, "player").trim();
        if (!who) {
          d.showError(T("LoginNoName"));
          return false;
        }
        d.showError("");
        login(who, value(d, "password"), value(d, "valcode"), false);
        return false; // stays open until the server answers
      } },
      session && yes(session.NewAccounts) ? { text: T("LobbyMenuAccountCreate"), id: "create", action: function () { showAccount(true); } } : null,
      { text: T("DialogCancel") }
    ].filter(Boolean));
    if (error) d.showError(error);
    return d;
  }

  function requestLogout() {
    send("LogoutRequest", {});
  }

  function logout() {
    loggingOut = true;
    send("Logout", {});
  }

  // ------------------------------------------------------------------ account dialogs
  function genderOptions() {
    return [["Unspecified", T("AccountUnspecified")], ["Male", T("AccountMale")], ["Female", T("AccountFemale")]];
  }

  function avatarPicker(d, current) {
    var row = el("div", "ch-field");
    row.appendChild(el("span", "ch-field-label", T("AccountAvatar")));
    var strip = el("div", "ch-avatars");
    var count = Math.min(parseInt(session.Avatars, 10) || 64, 64);
    var chosen = parseInt(current, 10) >= 1 ? parseInt(current, 10) : 1;
    var hidden = el("input");
    hidden.type = "hidden";
    hidden.value = String(chosen);
    d.fields.avatar = hidden;
    for (var n = 1; n <= count; n++) {
      (function (n) {
        var b = el("button", "ch-avatar-choice" + (n === chosen ? " ch-chosen" : ""));
        b.type = "button";
        b.setAttribute("data-avatar", String(n));
        b.appendChild(avatarNode(n, 36));
        b.addEventListener("click", function () {
          $(strip).children().removeClass("ch-chosen");
          b.classList.add("ch-chosen");
          hidden.value = String(n);
        });
        strip.appendChild(b);
      })(n);
    }
    row.appendChild(strip);
    d.body.appendChild(row);
  }

  // New account (isNew) or a change of the logged-in player's account.
  function showAccount(isNew) {
    var a = isNew ? {} : account;
    var name = isNew ? "newaccount" : "changeaccount";
    openDialog(name, T(isNew ? "AccountNew" : "AccountChange"), function (d) {
      if (isNew) field(d, "player", T("AccountPlayer"), "text", "", { maxLength: 12, autocomplete: "username" });
      field(d, "password", T("AccountPWSelect"), "password", "", { autocomplete: "new-password" });
      field(d, "confirm", T("AccountPWConfirm"), "password", "", { autocomplete: "new-password" });
      if (!isNew) d.body.appendChild(el("div", "ch-hint", T("AccountPWDesc2")));
      field(d, "email", T("AccountEmail"), "email", a.Email, { maxLength: 254 });
      if (yes(session.RealNameEnable)) field(d, "realname", T("AccountReal"), "text", a.RealName, { maxLength: 50 });
      if (yes(session.LocationEnable)) field(d, "location", T("AccountLocation"), "text", a.Location, { maxLength: 50 });
      if (yes(session.GenderEnable)) field(d, "gender", T("AccountGender"), "select", a.Gender || "Unspecified", genderOptions());
      for (var i = 1; i <= 5; i++) {
        var caption = str(texts["AccountCustom" + i]).trim();
        if (caption) field(d, "custom" + i, caption, "text", a["Custom" + i], { maxLength: 100 });
      }
      avatarPicker(d, a.Avatar);
    }, [{ text: T(isNew ? "DialogOK" : "DialogSave"), primary: true, id: "save", action: function (d) {
      var password = value(d, "password");
      var min = parseInt(params.minPassword, 10) || 0;
      if (password !== value(d, "confirm")) {
        d.showError(T("AccountPWError"));
        return false;
      }
      if ((isNew || password) && password.length < min) {
        d.showError(T("AccountPWMin", min));
        return false;
      }
      d.showError("");
      var fields = { RealName: value(d, "realname"), Location: value(d, "location"), Email: value(d, "email").trim(),
        Avatar: value(d, "avatar"), Gender: value(d, "gender") || "Unspecified" };
      for (var i = 1; i <= 5; i++) if (d.fields["custom" + i]) fields["Custom" + i] = value(d, "custom" + i);
      if (password || isNew) fields.Hash = core.storedHash(password, core.randomHex(4, randomByte));
      if (isNew) {
        fields.Player = value(d, "player").trim();
        pendingAccount = { player: fields.Player, password: password };
        send("NewAccount", fields);
      } else {
        send("ChangeAccount", fields);
      }
      return false; // closed by "ValidateAccount"; errors show in it
    } }, { text: T("DialogCancel") }]);
  }

  function fillBalance(d, b) {
    d.body.textContent = "";
    var table = el("table", "ch-table");
    var secondary = session && yes(session.Secondary);
    var head = el("tr");
    head.appendChild(el("th", ""));
    head.appendChild(el("th", "ch-num", T("BalancePrimary")));
    if (secondary) head.appendChild(el("th", "ch-num", T("BalanceSecondary")));
    table.appendChild(head);
    [["BalanceAvailable", "Available", "Available2"], ["BalanceInPlay", "InPlay", "InPlay2"], ["BalanceTotal", "Total", "Total2"]]
      .forEach(function (r) {
        var tr = el("tr");
        tr.appendChild(el("th", "", T(r[0])));
        var cell = el("td", "ch-num", money(b[r[1]], true));
        cell.setAttribute("data-balance", r[1]);
        tr.appendChild(cell);
        if (secondary) tr.appendChild(el("td", "ch-num", money(b[r[2]], false)));
        table.appendChild(tr);
      });
    d.body.appendChild(table);
  }

  function showBalance() {
    openDialog("balance", T("BalanceTitle"), function (d) {
      if (account.balance) fillBalance(d, account.balance);
    }, [{ text: T("BalanceTransactions"), action: function () { showTransactions(); } }, { text: T("DialogOK"), primary: true }]);
    send("Balance", {});
  }

  function fillTransactions(d, p) {
    var box = d.body.querySelector(".ch-scroll");
    box.textContent = "";
    var table = el("table", "ch-table");
    var head = el("tr");
    ["TransactionsDate", "TransactionsCurrency", "TransactionsChange", "TransactionsBalance", "TransactionsSource"].forEach(function (k, i) {
      head.appendChild(el("th", i === 2 || i === 3 ? "ch-num" : "", T(k)));
    });
    table.appendChild(head);
    var count = Math.min(parseInt(p.Count, 10) || 0, 100000);
    function at(name, i) {
      return Array.isArray(p[name]) ? str(p[name][i]) : "";
    }
    for (var i = 0; i < count; i++) {
      var tr = el("tr");
      var when = core.utcDate(at("Date", i));
      tr.appendChild(el("td", "", when ? when.toLocaleString() : at("Date", i)));
      tr.appendChild(el("td", "", at("Currency", i)));
      tr.appendChild(el("td", "ch-num", at("Change", i)));
      tr.appendChild(el("td", "ch-num", at("Balance", i)));
      tr.appendChild(el("td", "", at("Source", i)));
      table.appendChild(tr);
    }
    box.appendChild(table);
    d.body.querySelector(".ch-records").textContent = count + " " + T("TransactionsRecords");
  }

  function showTransactions() {
    openDialog("transactions", T("TransactionsTitle"), function (d) {
      var days = field(d, "days", T("TransactionsDays"), "number", "30");
      days.min = "1";
      days.max = "10000";
      d.body.appendChild(el("div", "ch-records", ""));
      d.body.appendChild(el("div", "ch-scroll", ""));
    }, [{ text: T("TransactionsRefresh"), action: function (d) {
      send("Transactions", { Days: value(d, "days") });
      return false;
    } }, { text: T("DialogOK"), primary: true }]);
    send("Transactions", { Days: "30" });
  }

  function showTransfer(primary) {
    openDialog("transfer", T(primary ? "TransferTitle1" : "TransferTitle2"), function (d) {
      field(d, "recipient", T("TransferRecipient"), "text", "", { maxLength: 12 });
      field(d, "amount", T("TransferChips"), "text", "", { maxLength: 20 });
    }, [{ text: T("DialogOK"), primary: true, id: "transfer", action: function (d) {
      send("Transfer", { Action: "Confirm", Recipient: value(d, "recipient").trim(), Amount: value(d, "amount").trim(),
        Primary: primary ? "Yes" : "No" });
    } }, { text: T("DialogCancel") }]);
  }

  function noteLabels() {
    var labels = notes.labels || [];
    var out = [];
    for (var i = 0; i <= 10; i++) out.push([String(i), str(labels[i]) || (i === 0 ? T("NoteNone") : T("NoteLabel") + " " + i)]);
    return out;
  }

  function showNote(subject) {
    var note = notes.notes[str(subject).toLowerCase()] || { Subject: subject, Color: 0, Chat: "Yes", Note: "" };
    openDialog("note", T("NoteTitle"), function (d) {
      field(d, "subject", T("NotePlayer"), "text", note.Subject, { maxLength: 12 });
      var color = field(d, "color", T("NoteColor"), "select", String(note.Color), noteLabels());
      Array.prototype.forEach.call(color.options, function (o) {
        var c = NOTE_COLORS[parseInt(o.value, 10)];
        if (c) o.style.color = c;
      });
      function showColor() {
        color.style.borderLeft = "8px solid " + (NOTE_COLORS[parseInt(color.value, 10)] || "var(--ch-line)");
      }
      color.addEventListener("change", showColor);
      showColor();
      field(d, "block", T("NoteBlockChat"), "checkbox", note.Chat === "No");
      field(d, "note", T("NoteNote"), "textarea", note.Note);
      d.fields.subject.addEventListener("change", function () {
        var other = notes.notes[d.fields.subject.value.trim().toLowerCase()];
        if (!other) return;
        d.fields.color.value = String(other.Color);
        d.fields.color.dispatchEvent(new Event("change"));
        d.fields.block.checked = other.Chat === "No";
        d.fields.note.value = other.Note;
      });
    }, [{ text: T("DialogSave"), primary: true, id: "save", action: function (d) {
      var saved = { Subject: value(d, "subject").trim(), Color: parseInt(value(d, "color"), 10) || 0,
        Chat: value(d, "block") ? "No" : "Yes", Note: value(d, "note").substr(0, 250) };
      if (!saved.Subject) return false;
      send("PlayerNote", saved);
      if (saved.Color === 0 && saved.Chat === "Yes" && !saved.Note) delete notes.notes[saved.Subject.toLowerCase()];
      else notes.notes[saved.Subject.toLowerCase()] = saved;
      renderLogins();
    } }, { text: T("NoteEditLabel"), action: function () { showLabels(); } }, { text: T("DialogCancel") }]);
  }

  function showLabels() {
    openDialog("labels", T("NoteEditLabel"), function (d) {
      var labels = noteLabels();
      for (var i = 1; i <= 10; i++) {
        var input = field(d, "label" + i, "", "text", notes.labels ? str(notes.labels[i]) : "", { maxLength: 20 });
        input.placeholder = labels[i][1];
        input.previousSibling.style.backgroundColor = NOTE_COLORS[i];
        input.previousSibling.className = "ch-field-label ch-swatch";
      }
    }, [{ text: T("DialogSave"), primary: true, action: function (d) {
      var labels = [str(notes.labels && notes.labels[0])];
      for (var i = 1; i <= 10; i++) labels.push(value(d, "label" + i).substr(0, 20));
      notes.labels = labels;
      send("PlayerNote", { Subject: "*labels*", Color: 0, Chat: "Yes", Note: JSON.stringify(labels) });
      closeDialog("note");
    } }, { text: T("DialogCancel") }]);
  }

  function showDisplaySettings() {
    openDialog("display", T("DisplayTitle"), function (d) {
      field(d, "chattime", T("DisplayLobbyChatTime") + " (" + T("DisplayChatTime") + ")", "checkbox",
        str(clientSettings.LobbyChatTime || pset.LobbyChatTime) === "Yes");
      field(d, "time", T("DisplayTime"), "select", str(clientSettings.TimeFormat12 || pset.TimeFormat12) === "Yes" ? "Yes" : "No",
        [["No", T("DisplayTime24")], ["Yes", T("DisplayTime12")]]);
      field(d, "font", T("DisplayFont"), "select", str(clientSettings.FontSize) || "Normal",
        [["Small", T("DisplayFontSmall")], ["Normal", T("DisplayFontNormal")], ["Large", T("DisplayFontLarge")]]);
    }, [{ text: T("DialogSave"), primary: true, action: function (d) {
      var changed = { LobbyChatTime: value(d, "chattime") ? "Yes" : "No", TimeFormat12: value(d, "time"), FontSize: value(d, "font") };
      Object.keys(changed).forEach(function (k) { clientSettings[k] = changed[k]; });
      applyDisplaySettings();
      send("PlayerSettings", { Settings: changed });
    } }, { text: T("DialogCancel") }]);
  }

  function applyDisplaySettings() {
    var size = { Small: params.fontSmall, Normal: params.fontNormal, Large: params.fontLarge }[str(clientSettings.FontSize) || "Normal"];
    if (size) document.getElementById("client_div").style.fontSize = str(size);
    renderLogins();
  }

  function showSearch() {
    openDialog("search", T("SearchTitle"), function (d) {
      field(d, "name", T("SearchName"), "text", "", { maxLength: 12 });
    }, [{ text: T("PlayerSearch"), primary: true, id: "search", action: function (d) {
      send("PlayerSearch", { Player: value(d, "name").trim() });
    } }, { text: T("DialogCancel") }]);
  }

  function showHtml(name, title, html) {
    openDialog(name, title, function (d) {
      // The operator's own texts (news, FAQ) are HTML by design.
      var box = el("div", "ch-html");
      box.innerHTML = str(html);
      d.body.appendChild(box);
    });
  }

  // ------------------------------------------------------------------ account menu
  function menuEntries() {
    var s = session || {};
    var entries = [];
    // Upright, the header keeps room for the account only: its other buttons are here.
    if ($("#lobby").attr("data-layout") === "tall") {
      if (player || yes(s.Lurking)) {
        entries.push(["LobbyMenuHelpNews", function () { send("News", {}); }]);
        entries.push(["LobbyMenuHelpFAQ", function () { send("FAQ", {}); }]);
      }
      entries.push(["LobbyButtonSearch", showSearch]);
    }
    if (!player) {
      entries.push(["LobbyMenuAccountLogin", function () { showLogin("", ""); }]);
      if (yes(s.NewAccounts)) entries.push(["LobbyMenuAccountCreate", function () { showAccount(true); }]);
      return entries;
    }
    if (yes(s.AccountChanges)) entries.push(["LobbyMenuAccountChange", function () { showAccount(false); }]);
    entries.push(["LobbyMenuAccountBalance", showBalance]);
    if (yes(s.ChipTransfers)) entries.push(["LobbyMenuAccountTransfer1", function () { showTransfer(true); }]);
    if (yes(s.ChipTransfers2)) entries.push(["LobbyMenuAccountTransfer2", function () { showTransfer(false); }]);
    if (yes(s.BalanceResets)) entries.push(["LobbyMenuAccountRequest1", function () { send("BalanceReset", { Primary: "Yes" }); }]);
    if (yes(s.BalanceResets2)) entries.push(["LobbyMenuAccountRequest2", function () { send("BalanceReset", { Primary: "No" }); }]);
    if (yes(s.TicketsMenu)) entries.push(["LobbyMenuAccountTickets", function () { send("Tickets", {}); }]);
    if (yes(s.PermissionsMenu)) entries.push(["LobbyMenuAccountPerm", function () { send("Permissions", {}); }]);
    entries.push(["LobbyMenuOptionsNotes", function () { showNote(""); }]);
    entries.push(["LobbyMenuOptionsDisplay", showDisplaySettings]);
    entries.push(["LobbyMenuAccountLogout", requestLogout]);
    return entries;
  }

  function toggleMenu() {
    var menu = document.getElementById("account_menu");
    if (menu.style.display === "block") {
      menu.style.display = "none";
      return;
    }
    menu.textContent = "";
    menuEntries().forEach(function (entry) {
      var item = el("button", "ch-menu-item", T(entry[0]));
      item.type = "button";
      item.setAttribute("data-menu", entry[0]);
      item.addEventListener("click", function () {
        menu.style.display = "none";
        entry[1]();
      });
      menu.appendChild(item);
    });
    menu.style.display = "block";
  }

  // ------------------------------------------------------------------ page
  // The four edge panels carry the operator's HTML; one shows only when its size is above 0.
  function showPanels() {
    var sizes = { top_div: "height", bottom_div: "height", left_div: "width", right_div: "width" };
    Object.keys(sizes).forEach(function (id) {
      var panel = document.getElementById(id);
      if (!panel) return;
      var size = parseInt(window.getComputedStyle(panel)[sizes[id]], 10);
      panel.style.display = size > 0 ? "block" : "none";
    });
  }

  function applyLook() {
    var client = document.getElementById("client_div");
    client.style.fontFamily = str(params.fontFamily);
    client.style.fontSize = str(params.fontNormal);
    var lobby = document.getElementById("lobby");
    var radius = str(params.buttonRadius);
    if (radius && radius !== "0px") lobby.style.setProperty("--ch-button-radius", radius);
    if (params.sitAndGoTab !== "Yes") $("#sitandgo_tab").remove();
    $("#site_id").text(str(params.siteID));
    $("#rotate_notice").text(str(params.connectRotate));
  }

  function toggleFullscreen() {
    var doc = document.documentElement;
    if (!fullscreen && doc.requestFullscreen) doc.requestFullscreen().catch(function () {});
    else if (fullscreen && document.exitFullscreen) document.exitFullscreen().catch(function () {});
  }

  function fullscreenChanged() {
    fullscreen = !!document.fullscreenElement;
    $("#fullscreen_button").text(str(fullscreen ? params.connectReg : params.connectFull));
  }

  // The lobby's layout follows the window as the table's does: a phone gets its own, upright or
  // sideways, instead of a notice asking it to turn.
  function checkOrientation() {
    var lobby = document.getElementById("lobby");
    if (!lobby) return;
    var kind = tableLayoutOf(window.innerWidth, window.innerHeight);
    lobby.setAttribute("data-layout", kind);
    // The site's smallest window holds for computers; a phone has the size it has. The lobby fits
    // a 960 x 540 screen whatever taller minimum the site names for its table windows.
    lobby.style.minWidth = kind === "desk" ? Math.max(0, (params.minWidth | 0) - 24) + "px" : "0";
    lobby.style.minHeight = kind === "desk" ? Math.min(400, Math.max(0, (params.minHeight | 0) - 24)) + "px" : "0";
    fitLobbySide();
  }

  // A phone or tablet lays the page out at its own width (the page's 960-pixel viewport would shrink
  // every text and button below what a finger and an eye can use).
  function fitViewport() {
    var meta = document.getElementById("viewport");
    var touch = window.matchMedia && window.matchMedia("(pointer: coarse)").matches;
    if (meta && touch) meta.setAttribute("content", "width=device-width, initial-scale=1");
  }

  // The hand's keys, at the table shown and with no dialog over it: F, C, R and 1 to 5 (see
  // core.hotkey); the arrows up and down move the bet slider by one of its steps. Keys typed into a
  // field are the field's.
  function tableKeys(e) {
    var t = tables[shownTable];
    if (!t || Object.keys(openDialogs).length || e.ctrlKey || e.metaKey || e.altKey) return;
    var target = e.target;
    var typing = target && (target.tagName === "INPUT" && target.type !== "checkbox" && target.type !== "range" ||
      target.tagName === "TEXTAREA" || target.tagName === "SELECT");
    if (typing) return;
    if ((e.key === "ArrowUp" || e.key === "ArrowDown") && t.bounds && !t.bounds.fixed && target.type !== "range") {
      var slider = t.win.querySelector(".ch-bet-slider");
      if (!slider || slider.offsetParent === null) return;
      e.preventDefault();
      slider.value = String(Math.min(Number(slider.max), Math.max(0, Number(slider.value) + (e.key === "ArrowUp" ? 1 : -1))));
      sliderMoved(t);
      return;
    }
    var what = core.hotkey(e.key, t.buttons);
    if (!what) return;
    var b = typeof what === "string" ? t.win.querySelector(".ch-action-button[data-name=\"" + what + "\"]") :
      t.win.querySelectorAll(".ch-quick")[what.quick];
    if (!b || b.disabled || b.offsetParent === null) return;
    e.preventDefault();
    b.click();
  }

  function bind() {
    $("#client_div .ch-tab").on("click", function () {
      $("#client_div .ch-tab").removeClass("ch-tab-active");
      $(this).addClass("ch-tab-active");
      tab = this.getAttribute("data-tab");
      renderGames();
    });
    $("#reconnect_button").on("click", connect);
    $("#fullscreen_button").on("click", toggleFullscreen);
    $("#login_button").on("click", function () {
      if (player) requestLogout();
      else showLogin("", "");
    });
    $("#account_button").on("click", function (e) {
      e.stopPropagation();
      toggleMenu();
    });
    $(document).on("click", function (e) {
      if (!$(e.target).closest("#account_menu").length) $("#account_menu").hide();
    });
    $("#news_button").on("click", function () { send("News", {}); });
    $("#faq_button").on("click", function () { send("FAQ", {}); });
    $("#search_button").on("click", showSearch);
    $("#observe_button").on("click", function () {
      if (tab === "ring") openRingTable(selectedRing());
      else observeTourney();
    });
    $("#register_button").on("click", registerClicked);
    $("#startcode_button").on("click", showStartCode);
    $("#trny_startnow input").on("change", function () {
      if (trny.id) send("StartNow", { Table: trny.id, Checked: this.checked ? "Yes" : "No" });
    });
    $("#trny_filter_text").on("input", function () {
      trnyFilter.text = this.value;
      renderGames();
    });
    $("#trny_hide_running").on("change", function () {
      trnyFilter.hideRunning = this.checked;
      renderGames();
    });
    $("#trny_hide_full").on("change", function () {
      trnyFilter.hideFull = this.checked;
      renderGames();
    });
    $("#wait_button").on("click", function () {
      var id = selectedRing();
      if (id) toggleWaiting(id);
    });
    document.addEventListener("keydown", tableKeys);
    $("#info_button").on("click", function () {
      var id = selectedRing();
      if (id) send("TableInfo", { Table: id, Type: "R" });
      var tid = selectedTourney();
      if (tid) send("TableInfo", { Table: tid, Type: "T" });
    });
    $("#player_name").on("click", function () {
      if (!player && state === "open") showLogin("", "");
    });
    $("#player_note").on("click", function () {
      if (!player && state === "open" && session && yes(session.NewAccounts)) showAccount(true);
    });
    $("#lobby_chat_input").on("keydown", function (e) {
      if (e.key === "Enter") sendChat();
    });
    document.addEventListener("fullscreenchange", fullscreenChanged);
    // The session is kept while the page is away (see resumeRecord), and taken back when it shows.
    window.addEventListener("pagehide", keepSession);
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "hidden") keepSession();
      else forgetKept();
    });
    $(window).on("resize", function () {
      checkOrientation();
      if (shownTable) layoutTable(tables[shownTable]);
    });
    // A screen turned round changes the window's size a moment later.
    window.addEventListener("orientationchange", function () {
      setTimeout(function () {
        checkOrientation();
        if (shownTable) layoutTable(tables[shownTable]);
      }, 200);
    });
  }

  function start() {
    fitViewport();
    var fullscreen = document.getElementById("fullscreen_button");
    if (fullscreen) fullscreen.parentNode.insertBefore(soundSwitch(), fullscreen);
    showPanels();
    applyLook();
    bind();
    applyTexts();
    checkOrientation();
    $("#client_div").css("background-image", "none");
    var kept = takeKept();
    if (kept) resumeSession(kept);
    else connect();
  }

  return {
    start: start,
    state: function () {
      return state;
    },
    handlers: handlers,
    receive: receive,
    // What the browser tests look at and do.
    test: {
      player: function () { return player; },
      sessionId: function () { return sessionId; },
      pnum: function () { return counter.last; },
      seed: function () { return seed; },
      setSeed: function (s) { seed = s; },
      lastHand: function () { return lastHand; },
      logins: function () { return logins.rows.slice(); },
      dropSocket: function () { if (socket) socket.close(3001); },
      reconnecting: function () { return reconnectTimer !== null || socket !== null; },
      tables: function () {
        var out = {};
        Object.keys(tables).forEach(function (k) {
          var t = tables[k];
          out[k] = { name: t.name, seated: isSeated(t), state: t.state, info: t.info, buttons: t.buttons, bounds: t.bounds,
            amount: t.amount, nextCall: t.nextCall, clock: t.clock, game: t.game, choice: t.choice,
            replays: t.replays.length, straddleOk: t.straddleOk, layout: t.geometry ? t.geometry.kind : "", cap: t.cap,
            type: t.type, level: t.level, paused: t.paused, onBreak: t.type === "T" && onBreak(t), stats: t.stats,
            obsStats: t.obsStats, chopCaption: t.chopCaption, endBreak: t.endBreak, addOnOffered: t.addOnOffered,
            byServer: t.byServer };
        });
        return out;
      },
      shownTable: function () { return shownTable; },
      tourney: function () { return trny; },
      results: function () { return results.slice(); },
      sounds: function () { return soundLog.slice(); },
      muted: function () { return muted; },
      send: send
    }
  };
})();

// Called by the page once client.htm is in place.
function poker() {
  cardhall.start();
}
