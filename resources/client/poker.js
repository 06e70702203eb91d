/* Cardhall player client.
   The page defines `params` and `pset`, loads jQuery and this script, then loads client.htm into
   #client_div and calls poker(). The client draws its lobby and keeps one WebSocket to the
   server at params.packetPort on the page's own host. */

var cardhall = (function () {
  "use strict";

  var socket = null;
  var state = "idle";
  var fullscreen = false;

  function text(value) {
    return value === undefined || value === null ? "" : String(value);
  }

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
    client.style.fontFamily = text(params.fontFamily);
    client.style.fontSize = text(params.fontNormal);
    client.style.color = text(params.connectTextColor);
    var lobby = document.getElementById("lobby");
    lobby.style.minWidth = Math.max(0, (params.minWidth | 0) - 24) + "px";
    lobby.style.minHeight = Math.max(0, (params.minHeight | 0) - 24) + "px";
    var radius = text(params.buttonRadius);
    if (radius && radius !== "0px") {
      $("#client_div .ch-button").css("border-radius", radius);
    }
    if (params.sitAndGoTab !== "Yes") $("#sitandgo_tab").remove();
    $("#site_id").text(params.siteID ? "Site " + params.siteID : "");
    $("#rotate_notice").text(text(params.connectRotate));
  }

  function setState(newState, message) {
    state = newState;
    var lobby = document.getElementById("lobby");
    lobby.setAttribute("data-connection", newState);
    var status = document.getElementById("connection");
    status.className = "ch-status ch-status-" + newState;
    $("#connection_text").text(newState === "open" ? "Online" : newState === "connecting" ? text(params.connectMsg) : "Offline");
    $("#games_message_text").text(message);
    $("#login_button").prop("disabled", newState !== "open");
  }

  // The text for a close: the server's refusal codes 4000 to 4003 have their own.
  function closeText(code) {
    var specific = params["connectError" + code];
    return text(specific !== undefined ? specific : params.connectError);
  }

  function packetUrl() {
    var scheme = params.useSSL === "Yes" ? "wss://" : "ws://";
    return scheme + window.location.hostname + ":" + params.packetPort + "/";
  }

  function connect() {
    if (socket) return;
    setState("connecting", text(params.connectMsg));
    try {
      socket = new WebSocket(packetUrl());
    } catch (e) {
      socket = null;
      setState("closed", text(params.connectError));
      return;
    }
    socket.onopen = function () {
      setState("open", "");
    };
    socket.onmessage = function (event) {
      receive(event.data);
    };
    socket.onclose = function (event) {
      socket = null;
      setState("closed", closeText(event.code));
    };
  }

  // Packets are JSON objects; the lobby grows its handlers by the name in "Response".
  var handlers = {};
  function receive(data) {
    var packet;
    try {
      packet = JSON.parse(data);
    } catch (e) {
      return;
    }
    var handler = handlers[text(packet.Response).toLowerCase()];
    if (handler) handler(packet);
  }

  function toggleFullscreen() {
    var doc = document.documentElement;
    if (!fullscreen && doc.requestFullscreen) {
      doc.requestFullscreen().catch(function () {});
    } else if (fullscreen && document.exitFullscreen) {
      document.exitFullscreen().catch(function () {});
    }
  }

  function fullscreenChanged() {
    fullscreen = !!document.fullscreenElement;
    $("#fullscreen_button").text(text(fullscreen ? params.connectReg : params.connectFull));
  }

  function checkOrientation() {
    var portrait = "ontouchstart" in window && window.innerHeight > window.innerWidth;
    $("#lobby").toggleClass("ch-portrait", portrait);
  }

  function bind() {
    $("#client_div .ch-tab").on("click", function () {
      $("#client_div .ch-tab").removeClass("ch-tab-active");
      $(this).addClass("ch-tab-active");
    });
    $("#reconnect_button").on("click", connect);
    $("#fullscreen_button").on("click", toggleFullscreen);
    document.addEventListener("fullscreenchange", fullscreenChanged);
    $(window).on("resize", checkOrientation);
  }

  function start() {
    showPanels();
    applyLook();
    bind();
    fullscreenChanged();
    checkOrientation();
    $("#client_div").css("background-image", "none");
    connect();
  }

  return {
    start: start,
    state: function () {
      return state;
    },
    handlers: handlers
  };
})();

// Called by the page once client.htm is in place.
function poker() {
  cardhall.start();
}
