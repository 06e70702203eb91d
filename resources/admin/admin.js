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
  var stopped = false;  // logged out or expelled: no reconnect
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
    $(".ad-tab").removeClass("ad-tab-active");
    $(".ad-tab[data-view='" + view + "']").addClass("ad-tab-active");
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

  // A live grid: its headers, which columns are numbers, and its rows by key (the first column).
  function Grid(name, countId) {
    this.table = $("#grid_" + name);
    this.countId = countId;
    this.numbers = [];
    this.rows = {};
  }
  Grid.prototype.init = function (packet) {
    var head = this.table.find("thead tr").empty();
    var body = this.table.find("tbody").empty();
    this.rows = {};
    this.numbers = packet.Numbers || [];
    $.each(packet.Headers || [], function (i, h) { head.append($("<th>").text(h)); });
    var count = Number(packet.Count) || 0;
    for (var i = 1; i <= count; i++) {
      var values = packet["Values" + i];
      if (values) this.put(values[0], values, false);
    }
    this.update();
  };
  Grid.prototype.put = function (key, values, flash) {
    var row = this.rows[key];
    var fresh = !row;
    if (fresh) {
      row = $("<tr>").attr("data-key", key);
      this.rows[key] = row;
      this.table.find("tbody").append(row);
    }
    row.empty();
    var numbers = this.numbers;
    $.each(values, function (i, v) {
      var cell = $("<td>").text(v);
      if (numbers[i] === "Yes") cell.addClass("ad-num");
      row.append(cell);
    });
    if (fresh && flash) row.addClass("ad-new");
  };
  Grid.prototype.remove = function (key) {
    if (this.rows[key]) this.rows[key].remove();
    delete this.rows[key];
  };
  Grid.prototype.apply = function (packet) {
    if (packet.Action === "Del") this.remove(packet.ID);
    else if ((packet.Action === "Add" || packet.Action === "Ref") && packet.Values) this.put(packet.ID, packet.Values, true);
    this.update();
  };
  Grid.prototype.update = function () {
    var n = Object.keys(this.rows).length;
    $("#" + this.countId).text(n);
    this.table.siblings(".ad-empty").toggle(n === 0);
  };

  function openViews() {
    send({ Command: "StatusUpdate" });
    send({ Command: "ConnectionsInit" });
    send({ Command: "AdminConnectionsInit" });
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
      showLoggedIn(true);
      footer("Logged in as " + userName + " (session " + sessionId + ")");
      openViews();
    },
    AdminReconnect: function (p) {
      sessionId = p.SessionID;
      userName = p.UserName;
      showLoggedIn(true);
      footer("Reconnected as " + userName + " (session " + sessionId + ")");
      openViews();
    },
    AdminMessage: function (p) {
      var lines = $.isArray(p.Message) ? p.Message : [String(p.Message)];
      if (!loggedIn) $("#ad_login_note").text(lines.join(" "));
      else message(lines);
      $("#ad_login_button").prop("disabled", false);
    },
    AdminLogout: function (p) {
      stopped = true;
      nextHash = "";
      showLoggedIn(false);
      message([String(p.Message)], "Logged out");
      if (ws) ws.close();
    },
    Ping: function () {},
    StatusUpdate: function (p) {
      $.each(["Logins", "FilledSeats", "RunningRing", "RunningTrny", "Memory", "Threads", "CPU", "UpTime"], function (i, k) {
        $("#st_" + k).text(p[k] === "" || p[k] === undefined ? "-" : String(p[k]));
      });
      $("#st_Running").text(p.Running === "Yes" ? "Online" : "Offline");
    },
    ConnectionsInit: function (p) { grids.connections.init(p); },
    ConnectionsUpdate: function (p) { grids.connections.apply(p); },
    AdminConnectionsInit: function (p) { grids.consoles.init(p); },
    AdminConnectionsUpdate: function (p) { grids.consoles.apply(p); }
  };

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
      // A dropped console takes its session back with the hash of its last login.
      if (pendingLogin !== null) {
        send({ Command: "AdminLoginRequest", UserName: pendingLogin });
        pendingLogin = null;
      } else if (sessionId && nextHash && !stopped) {
        send({ Command: "AdminReconnect", UserName: userName, Hash: nextHash });
      } else {
        $("#ad_login_button").prop("disabled", false);
      }
    };
    ws.onmessage = receive;
    ws.onclose = function () {
      setConnection("offline", "Disconnected");
      ws = null;
      if (!stopped) window.setTimeout(connect, 2000);
    };
  }

  function start() {
    // The page's waiting wheel has done its work once the console is drawn.
    $("#client_div").css({ "background-image": "none", "background-color": "#e3e8ee" });
    grids.connections = new Grid("connections", "ad_count_connections");
    grids.consoles = new Grid("consoles", "ad_count_consoles");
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
