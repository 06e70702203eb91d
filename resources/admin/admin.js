/* Cardhall administration console: the page's logic. The build joins the player client's
   core.js (its SHA-256 and random hex) before this file. jQuery draws; every text from the server
   is set as text, never as markup. */

var CardhallAdmin = (function () {
  "use strict";

  var core = CardhallCore;
  var ws = null;
  var sessionId = "";
  var userName = "";
  var password = "";
  var nextHash = "";
  var loggedIn = false;
  var accountsAsked = false;  // the account list was asked for since the last login
  var stopped = false;  // logged out or expelled: no reconnect
  var reconnecting = false;  // an AdminReconnect sent and not yet answered
  var pendingLogin = null;  // a login asked for while the connection was down
  var grids = {};

  function randomByte() {
    if (window.crypto && window.crypto.getRandomValues) {
      var b = new Uint8Array(1);
      window.crypto.getRandomValues(b);
      return b[0];
    }
    return Math.floor(Math.random() * 256);
  }

  function send(packet) {
    if (!ws || ws.readyState !== 1) return;
    packet.SessionID = sessionId;
    ws.send(JSON.stringify(packet));
  }

  function setConnection(state, text) {
    $("#ad_conn").attr("data-state", state);
    $("#ad_conn_text").text(text);
  }

  function footer(text) {
    $("#ad_foot_text").text(text);
  }

  var STATUS_FIGURES = ["Logins", "FilledSeats", "RunningRing", "RunningTrny", "Memory", "Threads", "CPU", "UpTime"];

  // While the connection is down nothing the page shows is current: the game server's status says
  // so where it stands (the status card, the system view), its figures are blanked, and a strip over
  // the views and the footer tell why, not only the pill in the head.
  function showDown(down) {
    $("#client_div").toggleClass("ad-is-down", down);
    $("#ad_down").toggle(down);
    $("#st_Running, #sys_running").toggleClass("ad-unknown", down);
    if (!down) return;
    $("#st_Running, #sys_running").text("No connection");
    $.each(STATUS_FIGURES, function (i, k) { $("#st_" + k).text("-"); });
    footer("No connection to the server: trying again");
  }

  // ------------------------------------------------------------------ views

  function showLoggedIn(on) {
    loggedIn = on;
    $("#ad_login").toggle(!on);
    $("#ad_tabs, .ad-view-active").toggle(on);
    $("#ad_logout").toggle(on);
    $("#ad_user").text(on ? userName : "");
    if (!on) footer("Not logged in");
    if (on) selectView($(".ad-tab-active").data("view") || "status");
    else $(".ad-view").hide();
  }

  function selectView(view) {
    // The account list can be large (100,000 rows are 30 MB): it is asked for the first time its
    // view is opened after a login, so that a login does not wait for it.
    if (view === "accounts" && loggedIn && !accountsAsked) {
      accountsAsked = true;
      send({ Command: "AccountsInit" });
    }
    var tab = $(".ad-tab[data-view='" + view + "']");
    if (tab.length) {
      $(".ad-tab").removeClass("ad-tab-active");
      tab.addClass("ad-tab-active");
    }
    $(".ad-view").removeClass("ad-view-active").hide();
    $("#ad_view_" + view).addClass("ad-view-active").show();
  }

  function message(lines, title) {
    var box = $("#ad_dialog_text").empty();
    $.each(lines, function (i, line) {
      if (i > 0) box.append("<br>");
      box.append(document.createTextNode(String(line)));
    });
    $("#ad_dialog_title").text(title || "Message");
    $("#ad_dialog").show();
  }

  // A grid over many rows: the rows live in memory, the page shows one sorted, filtered page of
  // them, so a list of 100,000 accounts stays quick. Rows are found by key; selection is by key.
  var PAGE = 100;

  function DataGrid(name, countId, keyColumn) {
    this.name = name;
    this.table = $("#grid_" + name);
    this.countId = countId;
    this.keyColumn = keyColumn || 0;
    this.columns = [];
    this.numbers = [];
    this.shown = [];
    this.widths = [];
    this.rows = [];       // {key, cells}
    this.index = {};      // key -> row
    this.selected = {};
    this.filter = "";
    this.sortColumn = -1;
    this.sortDown = false;
    this.page = 0;
    this.view = [];       // rows after filter and sort
    this.held = false;
    this.dirty = true;
    this.onOpen = null;
    this.onCell = null;
    this.rowClass = null;  // row -> class name, or ""
    var grid = this;
    this.table.on("click", "th", function () {
      var c = Number($(this).attr("data-col"));
      if (grid.sortColumn === c) grid.sortDown = !grid.sortDown;
      else { grid.sortColumn = c; grid.sortDown = false; }
      grid.dirty = true;
      grid.render();
    });
    this.table.on("click", "tbody tr", function (e) {
      var key = $(this).attr("data-key");
      if (!(e.ctrlKey || e.metaKey)) grid.selected = {};
      if (grid.selected[key]) delete grid.selected[key];
      else grid.selected[key] = true;
      grid.paintSelection();
    });
    this.table.on("dblclick", "tbody td", function () {
      var key = $(this).parent().attr("data-key");
      var col = Number($(this).attr("data-col"));
      if (grid.onCell && grid.onCell(key, col, $(this))) return;
      if (grid.onOpen) grid.onOpen(key);
    });
  }
  DataGrid.prototype.setColumns = function (columns, numbers, shown, widths) {
    this.columns = columns || [];
    this.numbers = numbers || [];
    this.shown = shown || [];
    this.widths = widths || [];
  };
  DataGrid.prototype.keyOf = function (cells, fallback) {
    var key = cells[this.keyColumn];
    return key === undefined || key === "?" || key === "" ? String(fallback) : String(key);
  };
  DataGrid.prototype.clear = function () {
    this.rows = [];
    this.index = {};
    this.selected = {};
    this.dirty = true;
  };
  DataGrid.prototype.put = function (key, cells) {
    var row = this.index[key];
    if (row) row.cells = cells;
    else {
      row = { key: key, cells: cells };
      this.rows.push(row);
      this.index[key] = row;
    }
    row.text = null;
    this.dirty = true;
  };
  DataGrid.prototype.remove = function (key) {
    var row = this.index[key];
    if (!row) return;
    delete this.index[key];
    delete this.selected[key];
    this.rows.splice(this.rows.indexOf(row), 1);
    this.dirty = true;
  };
  DataGrid.prototype.selection = function () {
    var keys = [];
    for (var k in this.selected) if (this.index[k]) keys.push(k);
    return keys;
  };
  DataGrid.prototype.setFilter = function (text) {
    this.filter = String(text || "").toLowerCase();
    this.page = 0;
    this.dirty = true;
    this.render();
  };
  DataGrid.prototype.build = function () {
    var filter = this.filter;
    var view = filter === "" ? this.rows.slice() : this.rows.filter(function (row) {
      if (row.text === null || row.text === undefined) row.text = row.cells.join("\u0001").toLowerCase();
      return row.text.indexOf(filter) >= 0;
    });
    var c = this.sortColumn;
    if (c >= 0) {
      var numeric = this.numbers[c] === "Yes";
      var down = this.sortDown ? -1 : 1;
      view.sort(function (a, b) {
        var x = a.cells[c], y = b.cells[c];
        if (numeric) {
          var nx = parseFloat(x), ny = parseFloat(y);
          if (isNaN(nx)) nx = -Infinity;
          if (isNaN(ny)) ny = -Infinity;
          return (nx - ny) * down;
        }
        x = String(x).toLowerCase();
        y = String(y).toLowerCase();
        return (x < y ? -1 : x > y ? 1 : 0) * down;
      });
    }
    this.view = view;
    this.dirty = false;
  };
  DataGrid.prototype.render = function () {
    if (this.held) return;
    if (this.dirty) this.build();
    var grid = this;
    var pages = Math.max(1, Math.ceil(this.view.length / PAGE));
    if (this.page >= pages) this.page = pages - 1;
    var head = this.table.find("thead tr").empty();
    $.each(this.columns, function (i, name) {
      if (grid.shown[i] === "No") return;
      var th = $("<th>").text(name).attr("data-col", i);
      if (grid.widths[i]) th.css("min-width", Number(grid.widths[i]) / 1.6 + "px");
      if (grid.sortColumn === i) th.addClass(grid.sortDown ? "ad-sort-down" : "ad-sort-up");
      head.append(th);
    });
    var body = $("<tbody>");
    var from = this.page * PAGE;
    var to = Math.min(this.view.length, from + PAGE);
    for (var r = from; r < to; r++) {
      var row = this.view[r];
      var tr = $("<tr>").attr("data-key", row.key);
      if (this.rowClass) tr.addClass(this.rowClass(row));
      for (var i = 0; i < this.columns.length; i++) {
        if (this.shown[i] === "No") continue;
        var cell = $("<td>").text(row.cells[i] === undefined ? "" : String(row.cells[i])).attr("data-col", i);
        if (this.numbers[i] === "Yes") cell.addClass("ad-num");
        tr.append(cell);
      }
      body.append(tr);
    }
    this.table.find("tbody").replaceWith(body);
    this.paintSelection();
    var pager = $(".ad-pager[data-grid='" + this.name + "']").empty();
    if (this.view.length > PAGE) {
      var prev = $("<button class='ad-button' type='button'>").text("Previous").prop("disabled", this.page === 0);
      var next = $("<button class='ad-button' type='button'>").text("Next").prop("disabled", this.page >= pages - 1);
      prev.on("click", function () { grid.page--; grid.render(); });
      next.on("click", function () { grid.page++; grid.render(); });
      pager.append(prev, $("<span>").text("Page " + (this.page + 1) + " of " + pages), next);
    }
    var total = this.rows.length;
    pager.append($("<span>").text(this.view.length + (this.view.length === total ? "" : " of " + total) + (total === 1 ? " row" : " rows")));
    if (this.countId) $("#" + this.countId).text(this.rows.length);
    this.table.siblings(".ad-empty").toggle(this.view.length === 0);
  };
  DataGrid.prototype.paintSelection = function () {
    var selected = this.selected;
    this.table.find("tbody tr").each(function () {
      $(this).toggleClass("ad-selected", !!selected[$(this).attr("data-key")]);
    });
  };
  // The connection views' packets: headers, then rows "Values1".."ValuesN"; updates by ID.
  DataGrid.prototype.init = function (packet) {
    this.setColumns(packet.Headers || packet.Fields, packet.Numbers, packet.Show, packet.Widths);
    this.clear();
    var count = Number(packet.Count) || 0;
    for (var i = 1; i <= count; i++) {
      var values = packet["Values" + i];
      if (values) this.put(this.keyOf(values, i), values);
    }
    this.render();
  };
  DataGrid.prototype.apply = function (packet) {
    var key = packet.ID !== undefined ? packet.ID : packet.GameID;
    if (packet.Action === "Pause") { this.held = true; return; }
    if (packet.Action === "Resume") { this.held = false; this.schedule(); return; }
    if (packet.Action === "Del") this.remove(String(key));
    else if ((packet.Action === "Add" || packet.Action === "Ref") && packet.Values) {
      var cells = packet.Values;
      if (!$.isArray(cells)) {
        // A property table's update: one member per property, placed in this grid's columns.
        var named = cells;
        cells = $.map(this.columns, function (c) { return [named[c] === undefined ? "" : String(named[c])]; });
      }
      this.put(String(key), cells);
    }
    this.schedule();
  };
  // Live changes come in bursts: one redraw for a burst.
  DataGrid.prototype.schedule = function () {
    var grid = this;
    if (grid.timer) return;
    grid.timer = window.setTimeout(function () {
      grid.timer = null;
      grid.render();
    }, 60);
  };

  function openViews() {
    send({ Command: "ServerInfo" });
    send({ Command: "StatusUpdate" });
    send({ Command: "ConnectionsInit" });
    send({ Command: "AdminConnectionsInit" });
    send({ Command: "RingGamesInit" });
    send({ Command: "TournamentsInit" });
    send({ Command: "BlacklistInit" });
    send({ Command: "EMailListsInit" });
    send({ Command: "EventLogInit" });
    send({ Command: "ErrorLogInit" });
    send({ Command: "LanguageInit" });
    send({ Command: "SystemInit" });
    house("UpdateBalances");
  }

  // ------------------------------------------------------------------ dialogs

  // A small form: fields [{id, label, value, options}], then ok(values by id).
  function ask(title, fields, ok) {
    var body = $("#ad_ask_body").empty();
    $.each(fields, function (i, f) {
      body.append($("<label>").attr("for", "ask_" + f.id).text(f.label));
      var input;
      if (f.options) {
        input = $("<select>");
        $.each(f.options, function (j, o) { input.append($("<option>").val(o).text(o)); });
      } else if (f.type === "textarea") {
        input = $("<textarea>");
      } else {
        input = $("<input>").attr("type", f.type || "text");
      }
      input.attr("id", "ask_" + f.id).val(f.value || "");
      if (f.type === "color") {
        var label = body.children("label").last();
        body.append($("<div class='ad-ask-row'>").append(label, input));
      } else {
        body.append(input);
      }
    });
    $("#ad_ask").toggleClass("ad-tall", fields.length > 4);
    $("#ad_ask_title").text(title);
    $("#ad_ask").show();
    $("#ad_ask_ok").off("click").on("click", function () {
      var values = {};
      $.each(fields, function (i, f) { values[f.id] = $("#ask_" + f.id).val(); });
      $("#ad_ask").hide();
      ok(values);
    });
    body.find("input, select").first().trigger("focus");
  }

  // The property editors of the grids: one row per property, as the server described it. Each kind
  // names its edit command, the member listing the edited rows and the key property.
  var editorKinds = {
    accounts: { command: "AccountsEdit", list: "Accounts", key: "Player", noun: "account", nouns: "accounts" },
    ring: { command: "RingGamesEdit", list: "Tables", key: "GameID", noun: "cash table", nouns: "cash tables" },
    trny: { command: "TournamentsEdit", list: "Tables", key: "GameID", noun: "tournament", nouns: "tournaments" }
  };
  var editor = null;  // {kind, action, accounts, keys, original}
  var serverRunning = false;  // the game server, as the last status said

  function openEditor(p, kindName) {
    var kind = editorKinds[kindName || "accounts"];
    var body = $("#ad_editor_body").empty();
    var table = $("<table>");
    var keys = p.Key || [];
    // An online game is shown, not edited: the server refuses the edit until it is offline.
    var readOnly = p.Action === "Edit" && p.Online === "Yes";
    editor = { kind: kind, action: p.Action, accounts: p[kind.list] || [], keys: keys, original: p.Val || [],
      types: p.Type || [], readOnly: readOnly };
    $.each(keys, function (i, key) {
      var locked = readOnly || p.Edit[i] !== "Yes";
      var value = p.Val[i];
      var input;
      var picks = p.Pick[i] ? String(p.Pick[i]).split("|") : [];
      if (p.Type[i] === "ptHash") {
        // The password is hashed here: the server never sees it.
        input = $("<input type='password' autocomplete='new-password'>").attr("placeholder", value ? "(unchanged)" : "");
      } else if (p.Type[i] === "ptAP") {
        // The rights profiles by name, or none: a choice however few profiles there are.
        input = $("<select>");
        $.each([""].concat(picks), function (j, o) { input.append($("<option>").val(o).text(o === "" ? "(none)" : o)); });
        if ($.inArray(value, picks) < 0 && value !== "") input.append($("<option>").val(value).text(value));
        input.val(value);
      } else if (picks.length > 1 && p.Type[i] !== "ptMix") {
        input = $("<select>");
        if ($.inArray(value, picks) < 0) picks.unshift(value);
        $.each(picks, function (j, o) { input.append($("<option>").val(o).text(o)); });
        input.val(value);
      } else {
        input = $("<input type='text'>").val(value);
      }
      input.attr("data-key", key).prop("disabled", locked).attr("title", p.Help[i] || "");
      input.on("input change", function () { $(this).closest("tr").addClass("ad-changed"); });
      var cell = $("<td>").append(input);
      if (kindName === "trny" && structureFiles[key] && !locked) cell.append(structureButtons(key, input));
      var row = $("<tr>").attr("data-key", key).append($("<td>").text(p.Prop[i]),
        cell.append($("<div class='ad-field-error'>")));
      table.append(row);
    });
    body.append(table);
    $("#ad_editor_note").text("").removeClass("ad-note-ok");
    var who = editor.accounts.length === 1 ? editor.accounts[0] : editor.accounts.length + " " + kind.nouns;
    $("#ad_editor_title").text(p.Action === "Edit" ? "Edit " + who + (p.Online === "Yes" ? " (online: read only)" : "") :
      (p.Action === "Clone" ? "Clone " : "New ") + kind.noun);
    // A new game is stored offline; the operator says here whether it goes online with the OK.
    var offerOnline = kindName && p.Action !== "Edit";
    $("#ad_editor_online").toggle(!!offerOnline);
    $("#ad_editor_online_box").prop("checked", serverRunning);
    $("#ad_editor_online_text").text(serverRunning ? "Online at once: players find the " + kind.noun + " in the lobby" :
      "Online at once (the game server is stopped; with Auto online Yes it goes online when the server starts)");
    $("#ad_editor_ok").toggle(!readOnly);
    $("#ad_editor_cancel").text(readOnly ? "Close" : "Cancel").css("right", readOnly ? "16px" : "");
    $("#ad_editor").show();
  }

  // A tournament's blind schedule and payout structure go to and come from files on the server;
  // an import's answer fills the field being edited (nothing is stored until OK).
  var structureFiles = {
    Blinds: { noun: "blind schedule", exportCommand: "BlindsExport", importCommand: "BlindsImport" },
    Payout: { noun: "payout structure", exportCommand: "PayoutExport", importCommand: "PayoutImport" }
  };

  function structureButtons(key, input) {
    var f = structureFiles[key];
    var load = $("<button class='ad-button ad-file-button' type='button'>").text("Import").attr("data-file", f.importCommand);
    var save = $("<button class='ad-button ad-file-button' type='button'>").text("Export").attr("data-file", f.exportCommand);
    load.on("click", function () {
      pickFile("Import " + f.noun, false, function (file) { send({ Command: f.importCommand, File: file }); });
    });
    save.on("click", function () {
      pickFile("Export " + f.noun, true, function (file, over) {
        var packet = { Command: f.exportCommand, File: file, Overwrite: over };
        packet[key] = input.val();
        send(packet);
      });
    });
    return $("<div class='ad-file-buttons'>").append(load, save);
  }

  function structureLoaded(key, value) {
    if (!editor) return;
    var row = $("#ad_editor_body tr[data-key='" + key + "']").addClass("ad-changed");
    row.find("input, select").val(String(value));
    if (row.length) row[0].scrollIntoView({ block: "nearest" });
  }

  // The schedule files' own answers while the editor is open are notes, not a field's refusal.
  function structureFileNote(lines) {
    var text = lines.join(" ");
    if (!/^(Blinds|Payouts) (loaded from|saved to) /.test(text)) return false;
    $("#ad_editor_note").text(text).addClass("ad-note-ok");
    return true;
  }

  function closeEditor() {
    editor = null;
    $("#ad_editor").hide();
  }

  function editorValue(i, input) {
    if (editor.types[i] !== "ptHash") return input.val();
    var typed = input.val();
    if (typed === "") return editor.original[i];
    return core.storedHash(typed, core.randomHex(4, randomByte));
  }

  function submitEditor() {
    if (!editor || editor.readOnly) return;
    var keys = [], values = [];
    var all = editor.action !== "Edit";
    $("#ad_editor_body tr").removeClass("ad-invalid").find(".ad-field-error").text("");
    $.each(editor.keys, function (i, key) {
      var row = $("#ad_editor_body tr").eq(i);
      var input = row.find("input, select");
      // An edit sends the name and the rows the operator changed; a new account every row.
      if (!all && key !== editor.kind.key && !row.hasClass("ad-changed")) return;
      keys.push(key);
      values.push(editorValue(i, input));
    });
    var packet = { Command: editor.kind.command, Action: editor.action, Keys: keys, Values: values };
    if (editor.action === "Edit") packet[editor.kind.list] = editor.accounts;
    else if ($("#ad_editor_online").is(":visible") && $("#ad_editor_online_box").prop("checked")) packet.Online = "Yes";
    send(packet);
  }

  // A refusal while the editor is open is shown at the field it names, else under the form.
  function editorMessage(lines) {
    var text = lines.join(" ");
    var lower = text.toLowerCase();
    var target = null, best = 0;
    $("#ad_editor_body tr").each(function () {
      var label = $(this).children("td").first().text().toLowerCase().replace(/ \(.*\)$/, "");
      // The whole label or key first, then the whole label after the message's first word ("Table
      // name ..."), then the label's first word alone.
      var key = String($(this).attr("data-key")).toLowerCase();
      var firstWord = lower.split(" ")[0] + " ";
      var tries = [[label, 0, 100], [key, 0, 100], [label, firstWord.length, 50], [label.split(" ")[0], 0, 0]];
      for (var n = 0; n < tries.length; n++) {
        var name = tries[n][0], score = name.length + tries[n][2];
        var at = lower.indexOf(name, tries[n][1]);
        if (name.length > 2 && at === tries[n][1] && score > best) {
          target = $(this);
          best = score;
        }
      }
    });
    if (target) {
      target.addClass("ad-invalid").find(".ad-field-error").text(text);
      target.find("input, select").trigger("focus");
      target[0].scrollIntoView({ block: "nearest" });
    } else {
      $("#ad_editor_note").text(text).removeClass("ad-note-ok");
    }
  }


  var logs = { event: [], error: [] };
  var logMax = 0;  // lines of each log the server keeps (ServerInfo's LogMax)
  var emailLists = {};

  function house(action, amount) {
    send({ Command: "HouseAction", Action: action, Amount: amount || "0", Primary: $("#house_currency").val() || "Yes" });
  }

  function nowText() {
    var d = new Date();
    function two(n) { return (n < 10 ? "0" : "") + n; }
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " " + two(d.getHours()) + ":" + two(d.getMinutes());
  }

  // The log view: each line "time|text" (errors) or "time|category|text" (events) in three columns.
  function showLog() {
    var kind = $("#log_kind").val() || "event";
    var grid = grids.log;
    grid.setColumns(["Time", "Category", "Text"], ["No", "No", "No"], kind === "event" ? [] : ["Yes", "No", "Yes"], []);
    grid.clear();
    $.each(logs[kind], function (i, line) { grid.put(String(i), logCells(line, kind)); });
    grid.sortColumn = -1;
    grid.render();
  }

  function logCells(line, kind) {
    var parts = String(line).split("|");
    if (kind === "event") return [parts[0], parts[1] || "", parts.slice(2).join("|")];
    return [parts[0], "", parts.slice(1).join("|")];
  }

  function addLog(kind, line) {
    logs[kind].push(line);
    // The page keeps as many lines as the server does (LogMax); the oldest go in batches.
    if (logMax > 0 && logs[kind].length > logMax + Math.max(100, logMax / 10)) {
      logs[kind].splice(0, logs[kind].length - logMax);
      if (($("#log_kind").val() || "event") === kind) showLog();
      return;
    }
    if (($("#log_kind").val() || "event") !== kind) return;
    grids.log.put(String(logs[kind].length - 1), logCells(line, kind));
    grids.log.schedule();
  }

  function fillEmailLists() {
    var select = $("#em_lists").empty();
    $.each(Object.keys(emailLists).sort(), function (i, name) { select.append($("<option>").val(name).text(name)); });
  }

  var languageKeys = [];
  var systemInfo = {};  // key -> {help, rights, sm}

  // The server's file picker: folders are opened with a double click, a file row fills the name;
  // OK hands the full path (and the overwrite choice of a save) to done.
  var picker = null;  // {path, type, save, done}

  function pickFile(title, save, done) {
    picker = { path: "", type: "File", save: save, done: done };
    $("#ad_browse_title").text(title);
    $("#ad_browse_name").val("");
    $("#ad_browse_over").prop("checked", false);
    $("#ad_browse_over_label").toggle(save);
    $("#ad_browse_rows tbody").empty();
    $("#ad_browse").show();
    send({ Command: "SystemBrowseStart", Title: title, Type: "File", Path: "" });
  }

  function showBrowse(p) {
    if (!picker) return;
    picker.path = p.Path;
    $("#ad_browse_path").text(p.Path === "" ? "(roots)" : p.Path);
    var body = $("<tbody>");
    $.each(p.Name || [], function (i, name) {
      var size = p.Size[i];
      var tr = $("<tr>").attr("data-name", name).attr("data-kind", size.charAt(0) === "<" ? size : "file");
      tr.append($("<td>").text(size.charAt(0) === "<" ? name + "  " + size : name),
        $("<td class='ad-num'>").text(size.charAt(0) === "<" ? "" : size), $("<td>").text(p.Date[i]));
      if (name === p.Select) tr.addClass("ad-selected");
      body.append(tr);
    });
    $("#ad_browse_rows tbody").replaceWith(body);
  }

  function browseOpen(row) {
    var name = row.attr("data-name");
    if (row.attr("data-kind") === "file") {
      $("#ad_browse_name").val(name);
      $("#ad_browse_rows tbody tr").removeClass("ad-selected");
      row.addClass("ad-selected");
      return;
    }
    send({ Command: "SystemEditBrowse", Title: $("#ad_browse_title").text(), Type: picker.type, Path: picker.path, Name: name });
  }

  function browseOk() {
    var name = $.trim($("#ad_browse_name").val());
    if (!picker || name === "" || picker.path === "") return;
    var done = picker.done, over = $("#ad_browse_over").prop("checked") ? "Yes" : "No";
    var folder = picker.path, file = picker.path + name;
    picker = null;
    $("#ad_browse").hide();
    done(file, over, folder, name);
  }

  // The rights profiles (System, "Rights profiles"): the catalogue of right keys by area
  // (AdminRightsInit), the stored profiles (AdminRightsProfiles), one profile shown at a time with
  // each key's access chosen in place; Save stores the profile whole (AdminRightsSet), Delete
  // removes it, and the profiles are read back after each.
  var rightsAreas = [["Sys", "System"], ["Ring", "Cash tables"], ["Trny", "Tournaments"], ["Acct", "Accounts"],
    ["Conn", "Connections"], ["Log", "Logs"], ["Lang", "Language"]];
  var rights = { catalogue: null, profiles: [], values: {}, current: "" };

  function openRights() {
    selectView("rights");
    if (!rights.catalogue) send({ Command: "AdminRightsInit" });
    send({ Command: "AdminRightsProfiles" });
  }

  function rightsNote(text) { $("#rights_note").text(text); }

  function fillRightsProfiles() {
    var select = $("#rights_profile").empty();
    $.each(rights.profiles, function (i, name) { select.append($("<option>").val(name).text(name)); });
    if ($.inArray(rights.current, rights.profiles) < 0) rights.current = rights.profiles.length ? rights.profiles[0] : "";
    select.val(rights.current);
  }

  function renderRights() {
    var body = $("<tbody>");
    var profile = rights.values[rights.current] || {};
    var filter = $.trim($("#rights_filter").val() || "").toLowerCase();
    var none = rights.current === "";
    $.each(rights.catalogue || [], function (i, area) {
      var rows = $.grep(area.keys, function (k) {
        return filter === "" || (k.key + " " + k.label + " " + area.name).toLowerCase().indexOf(filter) >= 0;
      });
      if (!rows.length) return;
      body.append($("<tr class='ad-section'>").append($("<td colspan='4'>").text(area.name)));
      $.each(rows, function (j, k) {
        var value = profile[k.key] === undefined ? "None" : String(profile[k.key]);
        var choices = ["None", "Read", "ReadWrite"];
        if ($.inArray(value, choices) < 0) choices.push(value);
        var select = $("<select>").attr("data-key", k.key).prop("disabled", none);
        $.each(choices, function (n, c) { select.append($("<option>").val(c).text(c)); });
        select.val(value);
        body.append($("<tr>").attr("data-key", k.key).addClass("ad-access-" + value).append(
          $("<td>").text(area.name), $("<td>").text(k.label), $("<td>").text(k.key), $("<td>").append(select)));
      });
    });
    $("#rights_table tbody").replaceWith(body);
    if (none) rightsNote(rights.profiles.length ? "" : "No rights profiles yet: name one and choose New.");
  }

  // The access chosen on the page for the profile shown: right key to "Read" or "ReadWrite".
  function shownRights() {
    var chosen = $.extend({}, rights.values[rights.current] || {});
    $("#rights_table tbody select").each(function () {
      var key = $(this).attr("data-key"), value = $(this).val();
      if (value === "None") delete chosen[key];
      else chosen[key] = value;
    });
    return chosen;
  }

  // One setting's editor, by its edit type; a list setting is edited one entry to a line.
  function editSetting(p) {
    var field = { id: "v", label: p.Desc, value: p.Value };
    var commaSep = p.CommaSep === "Yes";
    if (p.Type === "Bool") field.options = ["Yes", "No"];
    else if (p.Type === "Pick") field.options = p.Pick || [];
    else if (p.Type === "Memo") {
      field.type = "textarea";
      if (commaSep) field.value = String(p.Value).split(/\s*,\s*/).join("\n");
    } else if (p.Type === "Hash") {
      field.type = "password";
      field.value = "";
      field.label = p.Desc + " (new password)";
    } else if (p.Type === "Color" && /^#[0-9a-fA-F]{6}$/.test(p.Value)) field.type = "color";
    ask(p.Desc, [field], function (v) {
      var value = v.v;
      if (p.Type === "Memo" && commaSep)
        value = $.grep(value.split(/\r?\n/), function (l) { return $.trim(l) !== ""; }).join(", ");
      else if (p.Type === "Memo") value = value.split(/\r?\n/).join("\r\n");
      else if (p.Type === "Hash") {
        if (value === "") return;  // left blank: the password stays
        value = core.storedHash(value, core.randomHex(4, randomByte));
      }
      send({ Command: "SystemEdit", Key: p.Key, Value: value });
    });
    var options = $("#ask_v");
    if (field.options && $.inArray(p.Value, field.options) < 0) options.prepend($("<option>").val(p.Value).text(p.Value));
    options.val(field.type === "password" ? "" : field.value);
  }

  // ------------------------------------------------------------------ packets

  var handlers = {
    AdminLoginSalt: function (p) {
      sessionId = p.SessionID;
      userName = p.UserName;
      var salt = core.randomHex(4, randomByte);
      nextHash = core.storedHash(password, salt);
      send({ Command: "AdminLogin", UserName: userName, Hash: core.loginHash(password, p.Salt), NextHash: nextHash });
      password = "";
    },
    AdminLogin: function (p) {
      userName = p.UserName;
      stopped = false;
      $("#ad_password").val("");
      $("#ad_login_note").text("");
      accountsAsked = false;
      showLoggedIn(true);
      footer("Logged in as " + userName + " (session " + sessionId + ")");
      openViews();
    },
    AdminReconnect: function (p) {
      reconnecting = false;
      sessionId = p.SessionID;
      userName = p.UserName;
      accountsAsked = false;
      showLoggedIn(true);
      footer("Reconnected as " + userName + " (session " + sessionId + ")");
      openViews();
    },
    AdminMessage: function (p) {
      var lines = $.isArray(p.Message) ? p.Message : [String(p.Message)];
      if (!loggedIn) $("#ad_login_note").text(lines.join(" "));
      else if (editor) {
        if (!structureFileNote(lines)) editorMessage(lines);
      }
      else message(lines);
      $("#ad_login_button").prop("disabled", false);
    },
    AdminLogout: function (p) {
      nextHash = "";
      var why = String(p.Message === undefined ? "" : p.Message);
      if (reconnecting) {
        // The server did not take the session back (a login since, a new password, a server set up
        // anew): the login again, on the same connection, with the reason beside it.
        reconnecting = false;
        sessionId = "";
        showLoggedIn(false);
        $("#ad_login_note").text(why);
        $("#ad_login_button").prop("disabled", false);
        return;
      }
      stopped = true;
      showLoggedIn(false);
      $("#ad_login_note").text(why);
      message([why], "Logged out");
      if (ws) ws.close();
    },
    Ping: function () {},
    StatusUpdate: function (p) {
      $.each(STATUS_FIGURES, function (i, k) {
        $("#st_" + k).text(p[k] === "" || p[k] === undefined ? "-" : String(p[k]));
      });
      serverRunning = p.Running === "Yes";
      $("#st_Running, #sys_running").text(serverRunning ? "Online" : "Offline");
    },
    ConnectionsInit: function (p) { grids.connections.init(p); },
    ConnectionsUpdate: function (p) { grids.connections.apply(p); },
    AdminConnectionsInit: function (p) { grids.consoles.init(p); },
    AdminConnectionsUpdate: function (p) { grids.consoles.apply(p); },
    ConnectionsDebug: function (p) {
      var info = p.Info;
      message($.isArray(info) ? info : [typeof info === "string" ? info : JSON.stringify(info)], "Debug " + p.ID);
    },
    AccountsInit: function (p) {
      grids.accounts.keyColumn = Math.max(0, $.inArray("Player", p.Fields || []));
      grids.accounts.init(p);
    },
    AccountsGrid: function () { send({ Command: "AccountsInit" }); },
    AccountsUpdate: function (p) { grids.accounts.apply(p); },
    AccountsEditRequest: function (p) { openEditor(p); },
    AccountsEditOk: function () { closeEditor(); },
    RingGamesInit: function (p) {
      grids.ring.keyColumn = Math.max(0, $.inArray("Name", p.Fields || []));
      grids.ring.init(p);
    },
    RingGamesGrid: function () { send({ Command: "RingGamesInit" }); },
    RingGamesUpdate: function (p) { grids.ring.apply(p); },
    RingGamesEditRequest: function (p) { openEditor(p, "ring"); },
    RingGamesEditOk: function () { closeEditor(); },
    TournamentsInit: function (p) {
      grids.trny.keyColumn = Math.max(0, $.inArray("Name", p.Fields || []));
      grids.trny.init(p);
    },
    TournamentsGrid: function () { send({ Command: "TournamentsInit" }); },
    TournamentsUpdate: function (p) { grids.trny.apply(p); },
    TournamentsEditRequest: function (p) { openEditor(p, "trny"); },
    TournamentsEditOk: function () { closeEditor(); },
    BlindsImport: function (p) { structureLoaded("Blinds", p.Blinds); },
    PayoutImport: function (p) { structureLoaded("Payout", p.Payout); },
    TournamentsPlaying: function (p) { trnyPlayers(p); },
    TournamentsWaiting: function (p) { trnyWaiting(p); },
    RingGamesPlaying: function (p) { ringSeats(p); },
    RingGamesWaiting: function (p) { ringWaiting(p); },
    AccountsPermission: function (p) { foundAccounts(p.Accounts, "permission " + p.Permission); },
    AccountsTicket: function (p) { foundAccounts(p.Accounts, "ticket " + p.Ticket); },
    AccountsTransactions: function (p) {
      var lines = [];
      for (var i = 0; i < (Number(p.Count) || 0); i++)
        lines.push([p.Date[i], p.Player[i], p.Currency[i], p.Change[i], p.Balance[i], p.Source[i]].join("  "));
      message(lines.length ? lines : ["No transactions"], "Transactions");
    },
    BlacklistInit: function (p) {
      var grid = grids.blacklist;
      grid.setColumns(["ID", "Date", "Player", "IP", "PC", "Match", "Note"], [], [], []);
      grid.clear();
      $.each(p.ID || [], function (i, id) { grid.put(id, [id, p.Date[i], p.Player[i], p.IP[i], p.PC[i], p.Match[i], p.Note[i]]); });
      grid.render();
    },
    BlacklistUpdate: function (p) {
      if (p.Action === "Del") grids.blacklist.remove(p.ID);
      else grids.blacklist.put(p.ID, [p.ID, p.Date, p.Player, p.IP, p.PC, p.Match, p.Note]);
      grids.blacklist.schedule();
    },
    EMailListsInit: function (p) {
      emailLists = {};
      $.each(p.Names || [], function (i, name) { emailLists[name] = p["List" + i] || []; });
      fillEmailLists();
    },
    EMailListsUpdate: function (p) {
      if (p.Action === "Del") delete emailLists[p.Name];
      else emailLists[p.Name] = p.List || [];
      fillEmailLists();
    },
    EventLogInit: function (p) { logs.event = p.Log || []; showLog(); },
    ErrorLogInit: function (p) { logs.error = p.Log || []; showLog(); },
    EventLogAdd: function (p) { addLog("event", p.Log); },
    ErrorLogAdd: function (p) { addLog("error", p.Log); },
    HouseAction: function (p) {
      var cards = $("#house_cards").empty();
      $.each(["Master", "Ring", "Rake", "Tourney", "Fee", "House", "Players"], function (i, k) {
        cards.append($("<div class='ad-card'>").append($("<div class='ad-card-label'>").text(k),
          $("<div class='ad-card-value'>").attr("id", "house_" + k).text(String(p[k]))));
      });
    },
    LanguageInit: function (p) {
      var grid = grids.language;
      var columns = ["Key", "Label", "Default", "Language 1", "Language 2", "Language 3", "Language 4", "Language 5"];
      grid.setColumns(columns, [], [], []);
      grid.clear();
      languageKeys = p.Key || [];
      $.each(languageKeys, function (i, key) {
        var cells = [key, p.Desc[i]];
        for (var n = 0; n < 6; n++) cells.push((p["Value" + n] || [])[i]);
        grid.put(key === "" ? "#" + i : key, cells);
      });
      var options = $.map(columns.slice(2), function (c, n) { return "<option value='" + n + "'>" + c + "</option>"; }).join("");
      $("#lang_source").html(options);
      $("#lang_dest").html(options).val("1");
      grid.render();
    },
    SystemInit: function (p) {
      var grid = grids.system;
      grid.setColumns(["Setting", "Value", "Key", "Changes"], [], ["Yes", "Yes", "Yes", "Yes"], []);
      grid.clear();
      systemInfo = {};
      $.each(p.Key || [], function (i, key) {
        if (key === "") {
          grid.put("#" + i, [p.Desc[i], "", "", ""]);
          return;
        }
        systemInfo[key] = { help: p.Help[i], rights: p.Rights[i] === "Yes", sm: p.SMEdit[i] === "Yes" };
        var changes = p.SMEdit[i] !== "Yes" ? "Service manager" : p.LiveEdit[i] === "Yes" ? "Any time" : "Server stopped";
        grid.put(key, [p.Desc[i], p.Rights[i] === "Yes" ? p.Value[i] : "(no access)", key, changes]);
      });
      grid.render();
    },
    SystemUpdate: function (p) {
      var row = grids.system.index[p.Key];
      if (!row) return;
      var cells = row.cells.slice();
      cells[1] = p.Value;
      grids.system.put(p.Key, cells);
      grids.system.schedule();
    },
    SystemEdit: function (p) { editSetting(p); },
    ServerInfo: function (p) {
      $("#st_Version").text(String(p.Version) + (p.Is64Bit === "Yes" ? ", 64-bit" : ""));
      logMax = Number(p.LogMax) || 0;
      $("#st_LogMax").text(logMax > 0 ? String(logMax) : "-");
    },
    AdminRightsInit: function (p) {
      rights.catalogue = $.map(rightsAreas, function (a) {
        var keys = p[a[0] + "Key"] || [], labels = p[a[0] + "Prop"] || [];
        return [{ name: a[1], keys: $.map(keys, function (key, i) { return [{ key: key, label: labels[i] || key }]; }) }];
      });
      renderRights();
    },
    AdminRightsProfiles: function (p) {
      rights.profiles = p.Profiles || [];
      rights.values = {};
      $.each(rights.profiles, function (i, name) {
        var stored = p["Rights" + i];
        rights.values[name] = stored && typeof stored === "object" ? stored : {};
      });
      // A profile named on the page and not saved yet stays until the page leaves it.
      if (rights.pending && $.inArray(rights.pending, rights.profiles) < 0) {
        rights.profiles.push(rights.pending);
        rights.values[rights.pending] = {};
      }
      fillRightsProfiles();
      renderRights();
    },
    SystemBrowseDownload: function (p) {
      // The server hands out a one-off link; the browser fetches it as a download.
      var link = $("<a>").attr({ href: String(p.HRef), download: String(p.Name) }).css("display", "none").appendTo("body");
      link[0].click();
      link.remove();
      footer("Downloading " + p.Name);
    },
    TournamentsPick: function (p) {
      var names = pendingRegister;
      pendingRegister = null;
      if (!names) return;
      var tournaments = p.Tournaments || [];
      if (!tournaments.length) {
        message(["There is no tournament to register in"]);
        return;
      }
      ask("Register " + (names.length === 1 ? names[0] : names.length + " accounts"),
        [{ id: "t", label: "Tournament", options: tournaments }], function (v) {
          send({ Command: "TournamentsRegister", Tournament: v.t, Accounts: names });
        });
    },
    SystemBrowse: function (p) { showBrowse(p); },
    SystemColorTheme: function (p) {
      var fields = $.map(p.Setting || [], function (label, i) {
        var value = String((p.Color || [])[i] || "");
        return [{ id: "c" + i, label: label, value: value, type: /^#[0-9a-fA-F]{6}$/.test(value) ? "color" : "text" }];
      });
      ask("Colour theme", fields, function (v) {
        send({ Command: "SystemColorTheme", Action: "Set", Color: $.map(fields, function (f) { return [v[f.id]]; }) });
      });
    },
    SystemThreads: function (p) {
      message($.map(p.ID || [], function (id, i) { return [id + "  " + p.Name[i]]; }), (p.Count || 0) + " threads");
    },
    LanguageUpdate: function (p) {
      var grid = grids.language;
      $.each(p.Keys || [], function (i, key) {
        var row = grid.index[key];
        if (!row) return;
        var cells = row.cells.slice();
        cells[2 + Number(p.Language)] = p.Values[i];
        grid.put(key, cells);
      });
      grid.schedule();
    }
  };

  // The watched table's seats and waiting list (RingGamesView).
  function ringSeats(p) {
    $("#ring_view_title").text(p.Table || "");
    var list = $("#ring_seats").empty();
    var players = p.Players || [];
    $.each(players, function (i, name) {
      list.append($("<option>").val(name).text(name + "  " + ((p.Chips || [])[i] || "")));
    });
    $("#ring_view").show();
  }
  function ringWaiting(p) {
    var list = $("#ring_waiting").empty();
    $.each(p.Players || [], function (i, name) { list.append($("<option>").val(name).text(name)); });
  }

  // The watched tournament's players and registrations (TournamentsView).
  function trnyPlayers(p) {
    $("#trny_view_title").text(p.Table || "");
    var list = $("#trny_players").empty();
    $.each(p.Players || [], function (i, name) {
      list.append($("<option>").val(name).text(name + "  " + ((p.Chips || [])[i] || "") + "  " + ((p.Ranks || [])[i] || "")));
    });
    $("#trny_view").show();
  }
  function trnyWaiting(p) {
    var list = $("#trny_waiting").empty();
    $.each(p.Players || [], function (i, name) { list.append($("<option>").val(name).text(name)); });
  }

  function foundAccounts(names, what) {
    var grid = grids.accounts;
    grid.selected = {};
    $.each(names || [], function (i, name) { grid.selected[name] = true; });
    grid.paintSelection();
    message([(names || []).length + " accounts hold " + what].concat(names || []), "Find");
  }

  // ------------------------------------------------------------------ actions

  function selected(name) { return grids[name].selection(); }
  var pendingRegister = null;  // the accounts to register once the tournaments are listed

  function needOne(keys, what) {
    if (keys.length) return true;
    message(["Select " + what + " first"]);
    return false;
  }

  function ringAction(action) {
    var names = selected("ring");
    if (needOne(names, "cash tables")) send({ Command: "RingGamesAction", Action: action, Tables: names });
  }
  function trnyAction(action) {
    var names = selected("trny");
    if (needOne(names, "tournaments")) send({ Command: "TournamentsAction", Action: action, Tables: names });
  }
  function ringRemove(command, list) {
    var player = $(list).val();
    if (player) send({ Command: command, Table: $("#ring_view_title").text(), Player: player });
  }

  var actions = {
    sysStart: function () { send({ Command: "ServerStart" }); },
    sysStop: function () { send({ Command: "ServerStop" }); },
    sysLobby: function () {
      ask("Lobby message", [{ id: "m", label: "Message to every player in the lobby" }], function (v) {
        send({ Command: "LobbyMessage", Message: v.m });
      });
    },
    sysVacuum: function () {
      var names = ["Accounts.db", "AdminData.db", "Blacklist.db", "EMailLists.db", "Language.db", "PlayerData.db",
        "RingGames.db", "System.db", "Tournaments.db"];
      ask("Vacuum databases", [{ id: "d", label: "Database", options: ["All"].concat(names) }], function (v) {
        send({ Command: "VacuumDatabases", Databases: v.d === "All" ? names : [v.d] });
      });
    },
    acctExport: function () {
      var names = selected("accounts");
      if (needOne(names, "accounts")) pickFile("Export accounts", true, function (file, over) {
        send({ Command: "AccountsExport", File: file, Overwrite: over, Accounts: names });
      });
    },
    acctImport: function () {
      pickFile("Import accounts", false, function (file) { send({ Command: "AccountsImport", File: file }); });
    },
    acctExportEmails: function () {
      var names = selected("accounts");
      if (needOne(names, "accounts")) ask("Export e-mails", [{ id: "n", label: "With player names", options: ["No", "Yes"] }], function (v) {
        pickFile("Export e-mail addresses", true, function (file, over) {
          send({ Command: "AccountsExportEmails", File: file, Overwrite: over, Accounts: names, Names: v.n });
        });
      });
    },
    acctExportNotes: function () {
      var names = selected("accounts");
      if (needOne(names, "accounts")) pickFile("Export notes", true, function (file, over) {
        send({ Command: "AccountsExportNotes", File: file, Overwrite: over, Accounts: names });
      });
    },
    acctImportNotes: function () {
      ask("Import notes", [{ id: "r", label: "Replace each player's notes", options: ["No", "Yes"] }], function (v) {
        pickFile("Import notes", false, function (file) { send({ Command: "AccountsImportNotes", File: file, Replace: v.r }); });
      });
    },
    ringExport: function () { exportGames("ring", "RingGamesExport", "cash tables"); },
    ringImport: function () {
      pickFile("Import cash tables", false, function (file) { send({ Command: "RingGamesImport", File: file }); });
    },
    trnyExport: function () { exportGames("trny", "TournamentsExport", "tournaments"); },
    trnyImport: function () {
      pickFile("Import tournaments", false, function (file) { send({ Command: "TournamentsImport", File: file }); });
    },
    trnySaveRegs: function () {
      var names = selected("trny");
      if (needOne(names, "tournaments")) pickFile("Save registrations", true, function (file, over) {
        send({ Command: "TournamentsAction", Action: "SaveRegs", File: file, Overwrite: over, Tables: names });
      });
    },
    trnyLoadRegs: function () {
      pickFile("Load registrations", false, function (file) {
        send({ Command: "TournamentsAction", Action: "LoadRegs", File: file });
      });
    },
    langExport: function () {
      var n = $("#lang_dest").val();
      pickFile("Export language column", true, function (file, over) {
        send({ Command: "LanguageExport", File: file, Overwrite: over, Language: n });
      });
    },
    langImport: function () {
      var n = $("#lang_dest").val();
      pickFile("Import into language column " + n, false, function (file) {
        send({ Command: "LanguageImport", File: file, Language: n });
      });
    },
    sysTheme: function () { send({ Command: "SystemColorTheme", Action: "Get" }); },
    sysDownload: function () {
      pickFile("Download a file", false, function (file, over, folder, name) {
        send({ Command: "SystemBrowseDownload", Path: folder, Name: name });
      });
    },
    sysRights: function () { openRights(); },
    rightsBack: function () { selectView("system"); },
    rightsNew: function () {
      var name = $.trim($("#rights_name").val());
      if (name === "") {
        message(["Name the new profile first"]);
        return;
      }
      if ($.inArray(name, rights.profiles) < 0) {
        rights.profiles.push(name);
        rights.values[name] = {};
        rights.pending = name;
      }
      rights.current = name;
      $("#rights_name").val("");
      fillRightsProfiles();
      renderRights();
      rightsNote("Choose the rights of " + name + ", then Save.");
    },
    rightsSave: function () {
      if (rights.current === "") return;
      var name = rights.current, chosen = shownRights();
      rights.values[name] = chosen;
      if (rights.pending === name) rights.pending = null;
      send({ Command: "AdminRightsSet", Profile: name, Rights: JSON.stringify(chosen) });
      send({ Command: "AdminRightsProfiles" });
      rightsNote("Saved " + name + ": " + Object.keys(chosen).length + " rights.");
    },
    rightsDelete: function () {
      if (rights.current === "") return;
      var name = rights.current;
      ask("Delete rights profile " + name, [{ id: "c", label: "Type DELETE to confirm" }], function (v) {
        if (v.c !== "DELETE") return;
        if (rights.pending === name) rights.pending = null;
        send({ Command: "AdminRightsSet", Profile: name, Rights: "" });
        send({ Command: "AdminRightsProfiles" });
        rightsNote("Deleted " + name + ".");
      });
    },
    acctRegister: function () {
      var names = selected("accounts");
      if (!needOne(names, "accounts")) return;
      pendingRegister = names;
      send({ Command: "TournamentsPick" });
    },
    sysThreads: function () { send({ Command: "SystemThreads" }); },
    connMessage: function () {
      var ids = selected("connections");
      if (needOne(ids, "connections")) ask("Message to players", [{ id: "m", label: "Message" }], function (v) {
        send({ Command: "ConnectionsMessage", Connections: ids, Message: v.m });
      });
    },
    connTerminate: function () {
      var ids = selected("connections");
      if (needOne(ids, "connections")) send({ Command: "ConnectionsTerminate", Connections: ids });
    },
    connDebug: function () {
      var ids = selected("connections");
      if (needOne(ids, "a connection")) send({ Command: "ConnectionsDebug", Connection: ids[0] });
    },
    connBlacklist: function () {
      var ids = selected("connections");
      if (needOne(ids, "connections")) ask("Blacklist connections", [
        { id: "Player", label: "Player", options: ["Yes", "No"] }, { id: "IP", label: "IP", options: ["Yes", "No"] },
        { id: "PC", label: "PC", options: ["Yes", "No"] }, { id: "Match", label: "Match", options: ["Any", "All"] },
        { id: "Note", label: "Note" }], function (v) {
        send($.extend({ Command: "BlacklistAction", Action: "AddConnections", IDs: ids }, v));
      });
    },
    connSearch: function () { send({ Command: "ConnectionsSearch", Player: $("#conn_search").val() }); },
    aconnMessage: function () {
      var ids = selected("consoles");
      if (needOne(ids, "consoles")) ask("Message to consoles", [{ id: "m", label: "Message" }], function (v) {
        send({ Command: "AdminConnectionsMessage", Connections: ids, Message: v.m });
      });
    },
    aconnTerminate: function () {
      var ids = selected("consoles");
      if (needOne(ids, "consoles")) send({ Command: "AdminConnectionsTerminate", Connections: ids });
    },
    acctAdd: function () { send({ Command: "AccountsEditRequest", Action: "Add" }); },
    acctEdit: function () {
      var names = selected("accounts");
      if (needOne(names, "accounts")) send({ Command: "AccountsEditRequest", Action: "Edit", Accounts: names });
    },
    acctClone: function () {
      var names = selected("accounts");
      if (needOne(names, "an account")) send({ Command: "AccountsEditRequest", Action: "Clone", Account: names[0] });
    },
    acctDelete: function () {
      var names = selected("accounts");
      if (needOne(names, "accounts")) ask("Delete " + names.length + " accounts", [{ id: "c", label: "Type DELETE to confirm" }], function (v) {
        if (v.c === "DELETE") send({ Command: "AccountsDelete", Accounts: names });
      });
    },
    acctBalance: function () {
      var names = selected("accounts");
      if (needOne(names, "accounts")) ask("Balance of " + names.length + " accounts", [
        { id: "Action", label: "Action", options: ["Inc", "DecZero", "DecSkip", "DecAllow", "Set"] },
        { id: "Primary", label: "Primary currency", options: ["Yes", "No"] }, { id: "Amount", label: "Amount" }], function (v) {
        send($.extend({ Command: "AccountsBalance", Accounts: names }, v));
      });
    },
    acctPermission: function () { tokens("AccountsPermission", "Permission", ["Find", "Add", "Remove", "Set"]); },
    acctTicket: function () { tokens("AccountsTicket", "Ticket", ["Find", "Add", "RemoveOne", "RemoveAll", "Set"]); },
    acctTotal: function () { send({ Command: "AccountsCalcTotal", Accounts: selected("accounts") }); },
    acctLog: function () { send({ Command: "AccountsLogBalance", Accounts: selected("accounts") }); },
    acctTransactions: function () {
      var names = selected("accounts");
      ask("Transactions", [{ id: "DateStart", label: "From", value: nowText().substr(0, 10) + " 00:00:00" },
        { id: "DateEnd", label: "To", value: nowText().substr(0, 10) + " 23:59:59" },
        { id: "Player", label: "Player (empty: all)", value: names[0] || "" }], function (v) {
        send($.extend({ Command: "AccountsTransactions" }, v));
      });
    },
    acctBlacklist: function () {
      var names = selected("accounts");
      if (needOne(names, "accounts")) ask("Blacklist " + names.length + " accounts", [{ id: "Note", label: "Note" }], function (v) {
        send({ Command: "BlacklistAction", Action: "AddAccounts", Accounts: names, Note: v.Note });
      });
    },
    acctReset: function () { send({ Command: "AccountsGrid", Fields: [] }); },
    ringAdd: function () { send({ Command: "RingGamesEditRequest", Action: "Add" }); },
    ringEdit: function () {
      var names = selected("ring");
      if (needOne(names, "cash tables")) send({ Command: "RingGamesEditRequest", Action: "Edit", Tables: names });
    },
    ringClone: function () {
      var names = selected("ring");
      if (needOne(names, "a cash table")) send({ Command: "RingGamesEditRequest", Action: "Clone", Table: names[0] });
    },
    ringDelete: function () {
      var names = selected("ring");
      if (needOne(names, "cash tables")) ask("Delete " + names.length + " cash tables", [{ id: "c", label: "Type DELETE to confirm" }], function (v) {
        if (v.c === "DELETE") send({ Command: "RingGamesDelete", Tables: names });
      });
    },
    ringOnline: function () { ringAction("Online"); },
    ringOffline: function () { ringAction("OfflineNow"); },
    ringOfflineAfter: function () { ringAction("OfflineAfter"); },
    ringPause: function () { ringAction("PauseNow"); },
    ringPauseAfter: function () { ringAction("PauseAfter"); },
    ringResume: function () { ringAction("Resume"); },
    ringStart: function () { ringAction("Start"); },
    ringMessage: function () {
      var names = selected("ring");
      if (needOne(names, "cash tables")) ask("Message to tables", [{ id: "m", label: "Message" }], function (v) {
        send({ Command: "RingGamesMessage", Tables: names, Message: v.m });
      });
    },
    ringView: function () {
      var names = selected("ring");
      if (needOne(names, "a cash table")) send({ Command: "RingGamesView", Action: "Open", Table: names[0] });
    },
    ringViewClose: function () {
      send({ Command: "RingGamesView", Action: "Close" });
      $("#ring_view").hide();
    },
    ringUnseat: function () { ringRemove("RingGamesUnseat", "#ring_seats"); },
    ringUnregister: function () { ringRemove("RingGamesUnregister", "#ring_waiting"); },
    ringReset: function () { send({ Command: "RingGamesGrid", Fields: [] }); },
    trnyAdd: function () { send({ Command: "TournamentsEditRequest", Action: "Add" }); },
    trnyEdit: function () {
      var names = selected("trny");
      if (needOne(names, "tournaments")) send({ Command: "TournamentsEditRequest", Action: "Edit", Tables: names });
    },
    trnyClone: function () {
      var names = selected("trny");
      if (needOne(names, "a tournament")) send({ Command: "TournamentsEditRequest", Action: "Clone", Table: names[0] });
    },
    trnyDelete: function () {
      var names = selected("trny");
      if (needOne(names, "tournaments")) ask("Delete " + names.length + " tournaments", [{ id: "c", label: "Type DELETE to confirm" }], function (v) {
        if (v.c === "DELETE") send({ Command: "TournamentsDelete", Tables: names });
      });
    },
    trnyOnline: function () { trnyAction("Online"); },
    trnyOffline: function () { trnyAction("OfflineNow"); },
    trnyOfflineAfter: function () { trnyAction("OfflineAfter"); },
    trnyStart: function () { trnyAction("Start"); },
    trnyPause: function () { trnyAction("PauseNow"); },
    trnyPauseAfter: function () { trnyAction("PauseAfter"); },
    trnyResume: function () { trnyAction("Resume"); },
    trnyMessage: function () {
      var names = selected("trny");
      if (needOne(names, "tournaments")) ask("Message to tournaments", [{ id: "m", label: "Message" }], function (v) {
        send({ Command: "TournamentsMessage", Tables: names, Message: v.m });
      });
    },
    trnyRegister: function () {
      var names = selected("trny");
      if (needOne(names, "a tournament")) ask("Register players in " + names[0], [{ id: "a", label: "Players (comma separated)" }], function (v) {
        var players = $.map(String(v.a).split(","), function (n) { n = $.trim(n); return n ? [n] : []; });
        send({ Command: "TournamentsRegister", Tournament: names[0], Accounts: players });
      });
    },
    trnyView: function () {
      var names = selected("trny");
      if (needOne(names, "a tournament")) send({ Command: "TournamentsView", Action: "Open", Table: names[0] });
    },
    trnyViewClose: function () {
      send({ Command: "TournamentsView", Action: "Close" });
      $("#trny_view").hide();
    },
    trnyUnregister: function () {
      var players = $("#trny_waiting").val();
      if (players && players.length)
        send({ Command: "TournamentsUnregister", Table: $("#trny_view_title").text(), Players: [].concat(players) });
    },
    trnyNoShows: function () { send({ Command: "TournamentsRemoveNoShows", Table: $("#trny_view_title").text() }); },
    trnyReset: function () { send({ Command: "TournamentsGrid", Fields: [] }); },
    blAdd: function () {
      send({ Command: "BlacklistAction", Action: "Add", Date: nowText(), Player: $("#bl_player").val(), IP: $("#bl_ip").val(),
        PC: $("#bl_pc").val(), Match: $("#bl_match").val(), Note: $("#bl_note").val() });
    },
    blRemove: function () {
      var ids = selected("blacklist");
      if (needOne(ids, "entries")) send({ Command: "BlacklistAction", Action: "Remove", BLIDs: ids });
    },
    emAdd: function () { emailAction("Add", $("#em_name").val()); },
    emSave: function () { emailAction("Ref", $("#em_lists").val() || $("#em_name").val()); },
    emDelete: function () { emailAction("Del", $("#em_lists").val()); },
    emUse: function () { $("#em_to").val((emailLists[$("#em_lists").val()] || []).join(", ")); },
    emSend: function () {
      send({ Command: "EMailListsSend", Separate: $("#em_separate").prop("checked") ? "Yes" : "No", To: $("#em_to").val(),
        CC: $("#em_cc").val(), BCC: $("#em_bcc").val(), Subject: $("#em_subject").val(), Body: $("#em_body").val() });
    },
    houseRefresh: function () { house("UpdateBalances"); },
    houseLog: function () { house("LogBalances"); },
    houseInc: function () { house("Inc" + $("#house_account").val() + "Balance", $("#house_amount").val()); },
    houseDec: function () { house("Dec" + $("#house_account").val() + "Balance", $("#house_amount").val()); },
    houseSet: function () { house("Set" + $("#house_account").val() + "Balance", $("#house_amount").val()); },
    langCopy: function () { languageColumns("LanguageCopy", selected("language")); },
    langCopyAll: function () { languageColumns("LanguageCopy", ["*"]); },
    langDelete: function () { languageColumns("LanguageDelete", selected("language")); }
  };

  function tokens(command, field, choices) {
    var names = selected("accounts");
    ask(field + "s", [{ id: "Action", label: "Action", options: choices }, { id: "t", label: field + " (tokens separated by commas)" }], function (v) {
      var packet = { Command: command, Action: v.Action, Accounts: names };
      packet[field] = v.t;
      send(packet);
    });
  }

  function emailAction(action, name) {
    var list = $.grep($("#em_addresses").val().split(/\r?\n/), function (a) { return $.trim(a) !== ""; });
    send({ Command: "EMailListsAction", Action: action, Name: name || "", List: $.map(list, $.trim) });
  }

  function exportGames(grid, command, what) {
    var names = selected(grid);
    if (needOne(names, what)) pickFile("Export " + what, true, function (file, over) {
      send({ Command: command, File: file, Overwrite: over, Tables: names });
    });
  }

  function languageColumns(command, keys) {
    keys = $.grep(keys, function (k) { return k.charAt(0) !== "#"; });
    if (!needOne(keys, "texts")) return;
    if (command === "LanguageCopy")
      send({ Command: command, Source: $("#lang_source").val(), Destination: $("#lang_dest").val(), Keys: keys });
    else send({ Command: command, Language: $("#lang_dest").val(), Keys: keys });
  }

  // A language cell edited in place: Enter stores it, Escape gives up.
  function editLanguageCell(key, col, cell) {
    if (col < 2 || key.charAt(0) === "#") return false;
    var n = col - 2;
    var row = grids.language.index[key];
    var input = $("<input type='text'>").val(row.cells[col]);
    cell.empty().append(input);
    input.trigger("focus").on("keydown", function (e) {
      if (e.key === "Enter") send({ Command: "LanguageEdit", Key: key, Value: input.val(), Language: String(n) });
      if (e.key === "Enter" || e.key === "Escape") grids.language.render();
    });
    return true;
  }

  function receive(event) {
    var packet;
    try {
      packet = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    var handler = handlers[packet.Command];
    if (handler) handler(packet);
  }

  // ------------------------------------------------------------------ connection

  function connect() {
    var scheme = params.useSSL === "Yes" ? "wss" : "ws";
    setConnection("connecting", "Connecting");
    ws = new WebSocket(scheme + "://" + window.location.hostname + ":" + params.wsPort + "/admin");
    ws.onopen = function () {
      setConnection("online", "Connected");
      showDown(false);
      if (!loggedIn) footer("Not logged in");
      // A dropped console takes its session back with the hash of its last login.
      if (pendingLogin !== null) {
        send({ Command: "AdminLoginRequest", UserName: pendingLogin });
        pendingLogin = null;
      } else if (sessionId && nextHash && !stopped) {
        reconnecting = true;
        footer("Reconnecting as " + userName);
        send({ Command: "AdminReconnect", UserName: userName, Hash: nextHash });
      } else {
        $("#ad_login_button").prop("disabled", false);
      }
    };
    ws.onmessage = receive;
    ws.onclose = function () {
      setConnection("offline", "Disconnected");
      ws = null;
      reconnecting = false;
      if (stopped) return;
      showDown(true);
      window.setTimeout(connect, 2000);
    };
  }

  function start() {
    // The page's waiting wheel has done its work once the console is drawn.
    $("#client_div").css({ "background-image": "none", "background-color": "#e3e8ee" });
    grids.connections = new DataGrid("connections", "ad_count_connections");
    grids.consoles = new DataGrid("consoles", "ad_count_consoles");
    grids.accounts = new DataGrid("accounts", "ad_count_accounts");
    grids.ring = new DataGrid("ring", "ad_count_ring");
    grids.trny = new DataGrid("trny", "ad_count_trny");
    grids.blacklist = new DataGrid("blacklist", "ad_count_blacklist");
    grids.log = new DataGrid("log", null);
    grids.language = new DataGrid("language", null);
    grids.system = new DataGrid("system", null);
    grids.system.rowClass = function (row) {
      if (row.key.charAt(0) === "#") return "ad-section";
      var info = systemInfo[row.key];
      return info && (!info.rights || !info.sm) ? "ad-locked" : "";
    };
    grids.system.onOpen = function (key) { if (key.charAt(0) !== "#") send({ Command: "SystemEditRequest", Key: key }); };
    grids.accounts.onOpen = function (key) { send({ Command: "AccountsEditRequest", Action: "Edit", Accounts: [key] }); };
    grids.ring.onOpen = function (key) { send({ Command: "RingGamesEditRequest", Action: "Edit", Tables: [key] }); };
    grids.trny.onOpen = function (key) { send({ Command: "TournamentsEditRequest", Action: "Edit", Tables: [key] }); };
    grids.language.onCell = editLanguageCell;
    var filterTimer = null;
    $(".ad-filter").on("input", function () {
      var input = $(this);
      window.clearTimeout(filterTimer);
      filterTimer = window.setTimeout(function () { grids[input.data("grid")].setFilter(input.val()); }, 150);
    });
    $("[data-act]").on("click", function () { actions[$(this).data("act")](); });
    $("#log_kind").on("change", showLog);
    $("#rights_profile").on("change", function () {
      rights.current = $(this).val() || "";
      renderRights();
      rightsNote("");
    });
    $("#rights_filter").on("input", function () {
      // The choices made so far are kept while the list is filtered.
      if (rights.current !== "") rights.values[rights.current] = shownRights();
      renderRights();
    });
    $("#rights_all").on("change", function () {
      var value = $(this).val();
      if (value) $("#rights_table tbody select:enabled").val(value).trigger("change");
      $(this).val("");
    });
    $("#rights_table").on("change", "tbody select", function () {
      $(this).closest("tr").addClass("ad-changed").removeClass("ad-access-None ad-access-Read ad-access-ReadWrite")
        .addClass("ad-access-" + $(this).val());
    });
    $("#house_currency").on("change", function () { house("UpdateBalances"); });
    $("#em_lists").on("change", function () {
      $("#em_name").val($(this).val());
      $("#em_addresses").val((emailLists[$(this).val()] || []).join("\n"));
    });
    $("#ad_editor_ok").on("click", submitEditor);
    $("#ad_editor_cancel").on("click", closeEditor);
    $("#ad_ask_cancel").on("click", function () { $("#ad_ask").hide(); });
    $("#ad_browse_rows").on("dblclick", "tbody tr", function () { browseOpen($(this)); });
    $("#ad_browse_rows").on("click", "tbody tr[data-kind=file]", function () { browseOpen($(this)); });
    $("#ad_browse_ok").on("click", browseOk);
    $("#ad_browse_cancel").on("click", function () { picker = null; $("#ad_browse").hide(); });
    showLoggedIn(false);
    $("#ad_login_form").on("submit", function (e) {
      e.preventDefault();
      var name = $.trim($("#ad_name").val());
      password = $("#ad_password").val();
      $("#ad_login_note").text("");
      stopped = false;
      $("#ad_login_button").prop("disabled", true);
      if (!ws || ws.readyState !== 1) {
        pendingLogin = name;
        if (!ws) connect();
        return;
      }
      send({ Command: "AdminLoginRequest", UserName: name });
    });
    $(".ad-tab").on("click", function () { selectView($(this).data("view")); });
    $("#ad_dialog_ok, #ad_dialog_close").on("click", function () { $("#ad_dialog").hide(); });
    $("#ad_logout").on("click", function () {
      stopped = true;
      nextHash = "";
      sessionId = "";
      showLoggedIn(false);
      if (ws) ws.close();
    });
    connect();
  }

  return { start: start };
})();

// The page loads the console's markup into its frame and then calls this.
function admin() {
  CardhallAdmin.start();
}
