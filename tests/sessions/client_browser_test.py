#!/usr/bin/env python3
"""The player client at work in headless Chromium against the real server binary.

  client_browser_test.py --binary build/asan/cardhall --out build/asan

Two browsers (two profiles, so two computers to the server) open the page, start their sessions
and draw the lobby; the hole-card un-masking runs on the server's known answers inside the page;
hostile players' texts arrive as packets and must show as text; the WebSocket is dropped under a
page and the client takes its session over by itself. When the server answers logins, the two
players create their accounts (the validation code comes from the test's own mail sink), log in,
see each other in the logged-in list, chat, transfer chips and log out.

Screenshots of the lobby, login and account screens at 1280x800 and 960x540 go to --out
(client_*.png)."""
import asyncio
import json
import os
import re
import shutil
import socketserver
import sys
import tempfile
import threading
import time
import unittest

from selenium.common.exceptions import (ElementClickInterceptedException, ElementNotInteractableException,
                                        JavascriptException, NoSuchElementException, StaleElementReferenceException,
                                        TimeoutException)
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_page_test  # noqa: E402  (the server fixture and the error recorder)
import headless_chromium  # noqa: E402  (client_page_test put tests/support on the path)

ARGS = None
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
HOSTILE = '<img src=x onerror="window.__pwned=1">'
SIZES = ((1280, 800), (960, 540))
PHONE = (960, 443)  # a phone in landscape at the page's 960-pixel viewport
WAIT = 90  # each wait ends as soon as its condition holds: a loaded two-core machine under the sanitizer is slow


class MailSink(socketserver.ThreadingTCPServer):
    """Just enough SMTP to take the server's mails; keeps each message's text."""
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self):
        self.messages = []
        self.cond = threading.Condition()
        super().__init__(('127.0.0.1', 0), MailHandler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def wait_for(self, pattern, timeout=WAIT):
        deadline = time.time() + timeout
        with self.cond:
            while True:
                for m in self.messages:
                    found = re.search(pattern, m)
                    if found:
                        return found
                left = deadline - time.time()
                if left <= 0:
                    raise AssertionError('no mail matching %r in %r' % (pattern, self.messages))
                self.cond.wait(left)


class MailHandler(socketserver.StreamRequestHandler):
    def handle(self):
        def reply(text):
            self.wfile.write((text + '\r\n').encode())
        reply('220 sink ESMTP')
        while True:
            line = self.rfile.readline()
            if not line:
                return
            verb = line.decode('utf-8', 'replace').strip().split(' ')[0].upper()
            if verb == 'EHLO':
                reply('250-sink')
                reply('250 8BITMIME')
            elif verb == 'DATA':
                reply('354 go ahead')
                data = []
                while True:
                    part = self.rfile.readline()
                    if not part or part in (b'.\r\n', b'.\n'):
                        break
                    data.append(part.decode('utf-8', 'replace'))
                with self.server.cond:
                    self.server.messages.append(''.join(data))
                    self.server.cond.notify_all()
                reply('250 queued')
            elif verb == 'QUIT':
                reply('221 bye')
                return
            else:
                reply('250 ok')


def server_answers(server, response, fields, commands):
    """True when the server answers the packet `response` with one of `commands` (the handlers
    that a test needs are in the binary)."""
    import websockets

    async def probe():
        async with websockets.connect('ws://127.0.0.1:%d/' % server.ws, open_timeout=WAIT, ping_interval=None,
                                      origin='http://127.0.0.1:%d' % server.http) as ws:
            await ws.send(json.dumps({'Response': 'Session', 'ID': '', 'PNum': 1, 'PC': '0000ABCD',
                                      'Version': '7.33', 'Language': 0, 'SitePassword': ''}))
            session_id = ''
            deadline = time.time() + WAIT
            asked = False
            while time.time() < deadline:
                try:
                    packet = json.loads(await asyncio.wait_for(ws.recv(), 2))
                except asyncio.TimeoutError:
                    packet = {}
                if packet.get('Command') == 'Session':
                    session_id = packet['ID']
                if session_id and not asked:
                    await ws.send(json.dumps(dict(fields, Response=response, ID=session_id, PNum=2)))
                    asked = True
                if asked and packet.get('Command') in commands:
                    return True
            return False

    return asyncio.run(probe())


# Records what the page sends; only the session's own packets reach the server, so that the answers
# the test plays into the page are the only ones.
RECORD_SENT = """
window.__sent = [];
(function () {
  var send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (d) {
    var p = JSON.parse(d);
    window.__sent.push(p);
    if (['Session', 'Reconnect', 'Pong', 'RefreshLists'].indexOf(p.Response) >= 0) return send.call(this, d);
  };
})();
"""

# Where Browser.click presses: the middle of the element's part inside the window, once it is
# scrolled into view; or why not: 'missing', 'hidden', the element on top, or 'native' for a
# list's option, which only the driver's own click chooses. It arms a guard that lets the click
# through only on that element: one that lands elsewhere (the element moved in between) is
# stopped, and CLICK_LANDED tells the test to press again.
CLICK_POINT = """
var e = document.querySelector(arguments[0]);
if (!e) return 'missing';
if (e.tagName === 'OPTION') return 'native';
e.scrollIntoView({block: 'nearest', inline: 'nearest'});
var r = e.getBoundingClientRect(), style = getComputedStyle(e);
if (!r.width || !r.height || style.visibility === 'hidden') return 'hidden';
var left = Math.max(r.left, 0), right = Math.min(r.right, window.innerWidth);
var top = Math.max(r.top, 0), bottom = Math.min(r.bottom, window.innerHeight);
if (right <= left || bottom <= top) return 'hidden';
var x = (left + right) / 2, y = (top + bottom) / 2, hit = document.elementFromPoint(x, y);
if (!hit || (hit !== e && !e.contains(hit))) return hit ? hit.outerHTML.slice(0, 160) : 'nothing';
if (!window.__clickGuard) {
  window.__clickGuard = function (ev) {
    var c = window.__clickAim;
    if (!c) return;
    if (c.element === ev.target || c.element.contains(ev.target)) {
      if (ev.type === 'click') c.landed = true;
      return;
    }
    ev.stopImmediatePropagation();
    ev.preventDefault();
  };
  ['mousedown', 'mouseup', 'click'].forEach(function (k) { window.addEventListener(k, window.__clickGuard, true); });
}
window.__clickAim = {element: e, landed: false};
return [x, y];
"""
CLICK_LANDED = "var c = window.__clickAim; window.__clickAim = null; return !!c && c.landed;"

# Runs before the page's scripts: the session a page left in the tab for its reload is gone.
FORGET_SESSION = "try { sessionStorage.removeItem('cardhall.resume'); } catch (e) {}"

PREMADE = (('ann_t', 'ann-password', '1000'), ('ben_t', 'ben-password', '250'))
# --part K/2: the tests of one player's page, or those of two players and after (client_page_test.part_of).
PART_STARTS = ('test_6_',)


add_players = client_page_test.cardhall_room.add_players


# Keeps what the page sends, and sends all of it on to the server.
RECORD = """
window.__sent = [];
(function () {
  var send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (d) {
    try { window.__sent.push(JSON.parse(d)); } catch (e) { /* not ours */ }
    return send.call(this, d);
  };
})();
"""


class Browser:
    def __init__(self, name):
        self.name = name
        self.player = None  # the player logged in by the test, where it tells the page's
        self.profile = tempfile.mkdtemp(prefix='cardhall-chromium-')
        self.driver = headless_chromium.open_chromium(self.profile, ['--autoplay-policy=no-user-gesture-required'])
        self.driver.set_page_load_timeout(60)
        self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': client_page_test.ERROR_RECORDER})

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, script, what, timeout=WAIT):
        deadline = time.time() + timeout
        error = None
        while True:
            # A condition that reads what is not there yet (a table's state before its first packet)
            # throws: that is "not yet", and the last such error is told if it never holds.
            try:
                result = self.js(script)
                error = None
            except JavascriptException as e:
                result, error = None, e.msg
            except TimeoutException as e:
                result, error = None, 'the page was busy past the driver\'s script time: ' + e.msg
            if result:
                return result
            if time.time() > deadline:
                raise AssertionError('%s: timed out waiting for %s%s' % (
                    self.name, what, ' (the condition threw: %s)' % error if error else ''))
            time.sleep(0.1)

    def open(self, url):
        """A new visit to the page: a session of its own, whatever the tab kept of a session before
        (reload() is the player's reload, which keeps it)."""
        forget = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': FORGET_SESSION})
        try:
            self.driver.get(url)
        finally:
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': forget['identifier']})
        self.wait("return window.cardhall && cardhall.state() === 'open' && cardhall.test.sessionId() !== '';",
                  'the session to open')

    def reload(self):
        """The browser's reload of the page shown."""
        self.driver.refresh()
        self.wait("return window.cardhall && cardhall.state() === 'open' && cardhall.test.sessionId() !== '';",
                  'the session after the reload')

    def size(self, width, height):
        # The window's outer size differs from the page's by the browser's own frame, if any. The
        # page tells its new size a moment after the window changed (later on a loaded machine):
        # until then it tells the old one, and no frame is read from that.
        self.driver.set_window_size(width, height)
        deadline = time.time() + WAIT
        while True:
            inner = self.js('return [window.innerWidth, window.innerHeight];')
            frame = (width - inner[0], height - inner[1])
            if 0 <= frame[0] < 200 and 0 <= frame[1] < 300:
                break
            if time.time() > deadline:
                raise AssertionError('%s: the page stays %dx%d in a window of %dx%d' % (self.name, inner[0], inner[1],
                                                                                    width, height))
            time.sleep(0.1)
        if frame != (0, 0):
            self.driver.set_window_size(width + frame[0], height + frame[1])

    def shot(self, name):
        # A renderer held up by a loaded machine misses the driver's 10 s once in a while, then
        # answers again: a picture is asked for three times.
        for attempt in range(3):
            try:
                self.driver.save_screenshot(os.path.join(ARGS.out, name))
                return
            except TimeoutException:
                if attempt == 2:
                    raise

    def click(self, css):
        """A mouse click on the middle of the element's visible part, as the browser's own input
        (hit-tested, trusted): the driver's element click costs up to a second a click on a busy
        page. The element must show and be the one on top at that point, as for the driver's click;
        a click that found it moved on the way is pressed again."""
        for attempt in range(50):
            where = self.js(CLICK_POINT, css)
            if where == 'native':
                try:
                    self.driver.find_element(By.CSS_SELECTOR, css).click()
                    return
                except StaleElementReferenceException:
                    if attempt == 49:
                        raise
                    time.sleep(0.1)
                    continue
            if where == 'missing':
                raise NoSuchElementException('no element %s' % css)
            if where == 'hidden':
                raise ElementNotInteractableException('%s does not show' % css)
            if isinstance(where, str):
                raise ElementClickInterceptedException('%s is under %s' % (css, where))
            x, y = where
            for kind in ('mouseMoved', 'mousePressed', 'mouseReleased'):
                self.driver.execute_cdp_cmd('Input.dispatchMouseEvent', {
                    'type': kind, 'x': x, 'y': y, 'button': 'none' if kind == 'mouseMoved' else 'left',
                    'clickCount': 0 if kind == 'mouseMoved' else 1})
            if self.js(CLICK_LANDED):
                return
            time.sleep(0.1)
        raise ElementClickInterceptedException('%s moved away from every click' % css)

    def type(self, css, text):
        element = self.driver.find_element(By.CSS_SELECTOR, css)
        element.clear()
        element.send_keys(text)

    def dialog(self, name):
        return '#dialog_layer [data-dialog="%s"]' % name

    def images_settled(self):
        """Waits until every image of the page has loaded or failed, and the tasks queued meanwhile
        (an onerror handler among them) have run: what a hostile text could have run, has run."""
        self.wait("return Array.prototype.every.call(document.images, function (i) { return i.complete; });",
                  'the images loaded or failed')
        self.driver.execute_async_script("var done = arguments[arguments.length - 1]; setTimeout(done, 0);")

    # The lobby's tournament steps, shared by the tournament pages' tests.
    def close_messages(self):
        """The server's messages (a registration confirmed, a refund) closed with their OK."""
        self.js("document.querySelectorAll('#dialog_layer [data-dialog^=message] .ch-dialog-buttons .ch-button')"
                ".forEach(function (b) { b.click(); });")

    def shown_table(self):
        """What the test hook tells of the table the page shows, or None."""
        return self.js("var k = cardhall.test.shownTable(); return k ? cardhall.test.tables()[k] : null;")

    def select_tourney(self, tab, cup, what):
        """The tournament chosen in the lobby's grid under the tab, its card shown."""
        self.click('#client_div .ch-tab[data-tab="%s"]' % tab)
        self.wait("return document.querySelector('#games_body tr[data-id=\"%s\"]');" % cup, what + ' in the grid')
        self.click('#games_body tr[data-id="%s"]' % cup)
        self.wait("return cardhall.test.tourney().id === '%s' && $('#trny_card').is(':visible');" % cup,
                  what + ' selected')

    def open_register(self, what):
        """The register button pressed; the registration dialog's selector once it shows the price."""
        self.wait("return $('#register_button').is(':visible');", 'the register button')
        self.click('#register_button')
        d = self.dialog('register')
        self.wait("return document.querySelector('%s [data-button=ok]');" % d, 'the price of ' + what)
        return d

    def wait_registered(self, on=True):
        """The page's player on the waiting list (or off it); a registration's message closed."""
        self.wait("return cardhall.test.tourney().waiting.some(function (w) { return w.name === '%s'; }) === %s;"
                  % (self.player, 'true' if on else 'false'), 'the waiting list with %s %s' % (self.player, on))
        if on:
            self.wait("return !!document.querySelector('#dialog_layer [data-dialog^=message]');", 'the message that says so')
            self.close_messages()

    def log_in(self, name, password):
        """Logs in through the page's login dialog and waits until the page has the player."""
        self.click('#login_button')
        d = self.dialog('login')
        self.wait("return document.querySelector('%s input[name=player]');" % d, 'the login dialog')
        self.type(d + ' input[name=player]', name)
        self.type(d + ' input[name=password]', password)
        self.click(d + ' [data-button=login]')
        self.wait("return cardhall.test.player() === '%s';" % name, 'the login of ' + name)

    def errors(self):
        errors = list(self.js('return window.__errors || [];'))
        for entry in self.driver.get_log('browser'):
            if entry['level'] == 'SEVERE':
                errors.append(entry['message'])
        return errors


def open_room(prefix, settings, players, games=(), add_games=None, speed=client_page_test.GAME_SPEED):
    """A room for a browser test class: a machine root whose first start writes System.db with
    `settings`, then players (and games, through `add_games`) written while it is stopped, and
    the server started again on them. Returns the root and the running server."""
    root = tempfile.mkdtemp(prefix=prefix)
    first = client_page_test.Server(root, settings, speed=speed)
    first.stop()
    add_players(first.data, players)
    if add_games:
        add_games(first.data, games)
    return root, client_page_test.Server(root, {}, speed=speed)


def close_room(server, root, *closers):
    """The end of a browser test class: its pages and helpers closed (each of `closers` called),
    then the server stopped, its machine root removed (kept with CARDHALL_KEEP_ROOM set, for its
    logs and hand histories), and an unclean exit of the server raised."""
    try:
        for close in closers:
            close()
    finally:
        code = server.stop()
        if not os.environ.get('CARDHALL_KEEP_ROOM'):
            shutil.rmtree(root, ignore_errors=True)
        else:
            sys.stderr.write('room kept: %s\n' % root)
    if code != 0:
        raise RuntimeError('the server exited with %s:\n%s' % (code, ''.join(server.lines())))


class ClientBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mail = MailSink()
        cls.root = tempfile.mkdtemp(prefix='cardhall-client-')
        # A first start makes the data files; two players are then written into Accounts.db.
        settings = {
            'ValidateEmails': 'Yes', 'AllowPasswordRecovery': 'Yes', 'AllowTransfers': 'Yes',
            'SMTPHost': '127.0.0.1', 'SMTPPort': str(cls.mail.server_address[1]), 'SMTPFrom': 'room@example.test',
            'SiteNews': 'Welcome to the <b>test</b> room', 'SiteNewsShow': 'Yes', 'MinPassword': '6'}
        first = client_page_test.Server(cls.root, settings)
        first.stop()
        add_players(first.data, PREMADE)
        cls.server = client_page_test.Server(cls.root, settings)
        cls.logins = server_answers(cls.server, 'LoginRequest', {'Player': 'nobody_here'}, ('Login',))
        cls.accounts = server_answers(cls.server, 'ResendValCode', {'Player': 'nobody_here'}, ('Message',))
        cls.a = Browser('first browser')
        cls.b = Browser('second browser')

    @classmethod
    def tearDownClass(cls):
        try:
            close_room(cls.server, cls.root, cls.a.quit, cls.b.quit)
        finally:
            cls.mail.shutdown()
            cls.mail.server_close()

    def setUp(self):
        for browser in (self.a, self.b):
            browser.errors()  # what an earlier test left is that test's to report

    def tearDown(self):
        for browser in (self.a, self.b):
            self.assertEqual(browser.errors(), [], '%s: no script or console error' % browser.name)

    def test_1_the_page_opens_its_session_and_draws_the_lobby(self):
        a = self.a
        a.open(self.server.url())
        self.assertEqual(a.js('return cardhall.test.pnum();'), 1, '"Session" is packet 1')
        frame = a.js("""
          return {site: document.getElementById('site_name').textContent,
                  status: document.getElementById('connection_text').textContent,
                  columns: Array.prototype.map.call(document.querySelectorAll('#games_grid th'), function (th) { return th.textContent; }),
                  loginEnabled: !document.getElementById('login_button').disabled};""")
        self.assertEqual(frame['site'], 'Cardhall test room', 'the site name from the "Session" packet')
        self.assertEqual(frame['status'], 'Lobby - 0 logged in')
        self.assertEqual(frame['columns'], ['Table', 'Game', 'Stakes', 'Buy-in', 'Seats', 'Plrs', 'Wait'])
        self.assertTrue(frame['loginEnabled'])
        for width, height in SIZES + (PHONE,):
            a.size(width, height)
            a.shot('client_lobby_%dx%d.png' % (width, height))
            self.assert_layout(a, width, height)
        a.size(1280, 800)
        # The grid sorts by a header click, and again the other way round.
        a.js("""cardhall.receive(JSON.stringify({Command: 'RingGameLobby', Clear: 'Yes', Count: 3,
              ID: ['Beta', 'alpha', 'Gamma'], Game: ['Omaha', "Hold'em", 'Razz'], GameIndex: [1, 0, 2], Primary: ['Yes', 'Yes', 'No'],
              Seats: [9, 6, 10], StartCode: [0, 0, 0], StakesLo: [1, 0.5, 5], StakesHi: [2, 1, 10], Ante: [0, 0, 0],
              BuyinMin: [40, 20, 100], BuyinMax: [200, 100, 1000], Players: [3, 0, 8], Waiting: [0, 0, 2], Password: ['No', 'No', 'No'],
              VisPerm: ['', '', 'vip']}));""")
        ids = "return Array.prototype.map.call(document.querySelectorAll('#games_body tr'), function (r) { return r.getAttribute('data-id'); });"
        self.assertEqual(a.js(ids), ['alpha', 'Beta'], 'sorted by name; the vip table is not shown to a guest')
        a.click('#games_grid th:nth-child(6)')
        self.assertEqual(a.js(ids), ['alpha', 'Beta'])
        a.click('#games_grid th:nth-child(6)')
        self.assertEqual(a.js(ids), ['Beta', 'alpha'])
        a.js("cardhall.receive(JSON.stringify({Command: 'RingGameLobby', Clear: 'Yes', Count: 0}));")
        self.assertEqual(a.js("return [document.getElementById('games_message').style.display,"
                              " document.getElementById('games_message_text').textContent];"),
                         ['flex', 'No cash tables are open at the moment'], 'an empty grid says so')

    def test_2_hole_cards_unmask_in_the_page_with_the_servers_known_answers(self):
        a = self.a
        a.open(self.server.url())
        with open(os.path.join(SOURCE, 'resources/protocol/masking_vectors.json')) as f:
            vectors = json.load(f)
        for v in vectors['Cards']:
            self.assertEqual(a.js('return CardhallCore.unmaskCards(arguments[0], arguments[1], arguments[2]);',
                                  v['Seed'], v['Salt'], v['Masked']), v['Cards'])
        for v in vectors['Ranks']:
            self.assertEqual(a.js('return CardhallCore.unmaskRank(arguments[0], arguments[1], arguments[2]);',
                                  v['Seed'], v['Salt'], v['Masked']), v['Rank'])
        # And through the packets themselves, with the session's seed.
        v = vectors['Cards'][0]
        r = vectors['Ranks'][0]
        hand = a.js("""
          cardhall.test.setSeed(arguments[0]);
          var m = arguments[2];
          cardhall.receive(JSON.stringify({Command: 'ECards', Table: 'T1', Type: 'R', Salt: arguments[1], Hand: '77',
            Card1: m[0], Card2: m[1], Card3: m[2], Card4: m[3], Card5: m[4], Card6: m[5], Show: 'No'}));
          cardhall.receive(JSON.stringify({Command: 'HandHelper', Table: 'T1', Type: 'R', HSalt: arguments[3], LSalt: arguments[3],
            HRank: arguments[4], LRank: arguments[4], SixPlus: 'No'}));
          cardhall.test.setSeed('');
          return cardhall.test.lastHand().RT1;""", v['Seed'], v['Salt'], v['Masked'], r['Salt'], r['Masked'])
        self.assertEqual(hand['cards'], v['Cards'])
        self.assertEqual(hand['high'], r['Rank'])
        self.assertEqual(hand['hand'], '77')

    def test_3_players_texts_show_as_text_and_never_run(self):
        a = self.a
        a.open(self.server.url())
        a.js("""
          var evil = arguments[0];
          cardhall.receive(JSON.stringify({Command: 'Logins', Clear: 'Yes', Total: 1, Player: [evil], RealName: [evil],
            Location: [evil], Login: ['2026-12-12 10:00:00']}));
          cardhall.receive(JSON.stringify({Command: 'LobbyChat', Player: evil, Text: evil + ' & <b>bold</b>',
            Color: 'red;background:url(x)', Title: evil}));
          cardhall.receive(JSON.stringify({Command: 'RingGameLobby', Clear: 'Yes', Count: 1, ID: [evil], Game: [evil],
            GameIndex: [0], Primary: ['Yes'], Seats: [9], StartCode: [0], StakesLo: [1], StakesHi: [2], Ante: [0], BuyinMin: [1],
            BuyinMax: [2], Players: [0], Waiting: [0], Password: ['No'], VisPerm: ['']}));
          cardhall.receive(JSON.stringify({Command: 'Message', Title: evil, Text: 'Transfer 5 to ' + evil + '<br><b>sure?</b>',
            Table: '', Type: ''}));""", HOSTILE)
        a.images_settled()
        result = a.js("""
          return {pwned: window.__pwned === undefined ? null : window.__pwned,
                  images: document.querySelectorAll('#client_div img[src="x"]').length,
                  chat: document.querySelector('#lobby_chat .ch-chat-text').textContent,
                  chatColor: document.querySelector('#lobby_chat .ch-chat-player').style.color,
                  player: document.querySelector('#players_list .ch-player-name').textContent,
                  table: document.querySelector('#games_body td').textContent,
                  message: document.querySelector('#dialog_layer .ch-markup').textContent,
                  bold: document.querySelector('#dialog_layer .ch-markup b').textContent};""")
        self.assertIsNone(result['pwned'])
        self.assertEqual(result['images'], 0)
        self.assertEqual(result['chat'], HOSTILE + ' & <b>bold</b>')
        self.assertEqual(result['chatColor'], '', 'a colour that is not hex is not applied')
        self.assertEqual(result['player'], HOSTILE)
        self.assertEqual(result['table'], HOSTILE)
        self.assertEqual(result['message'], 'Transfer 5 to ' + HOSTILE + 'sure?')
        self.assertEqual(result['bold'], 'sure?')
        a.shot('client_hostile_text.png')
        a.open(self.server.url())

    def test_4_login_and_account_screens(self):
        a = self.a
        a.open(self.server.url())
        for width, height in SIZES:
            a.size(width, height)
            a.click('#login_button')
            a.wait("return document.querySelector('%s');" % a.dialog('login'), 'the login dialog')
            self.assertTrue(a.js("return !!document.querySelector('%s input[name=valcode]');" % a.dialog('login')),
                            'the validation code field while ValidateEmails is on')
            a.shot('client_login_%dx%d.png' % (width, height))
            a.click(a.dialog('login') + ' [data-button=create]')
            a.wait("return document.querySelector('%s');" % a.dialog('newaccount'), 'the new-account dialog')
            a.shot('client_account_%dx%d.png' % (width, height))
            a.type(a.dialog('newaccount') + ' input[name=password]', 'abc')
            a.type(a.dialog('newaccount') + ' input[name=confirm]', 'abd')
            a.click(a.dialog('newaccount') + ' [data-button=save]')
            self.assertEqual(a.js("return document.querySelector('%s .ch-dialog-error').textContent;" % a.dialog('newaccount')),
                             'Passwords do not match')
            a.js("while (document.querySelector('#dialog_layer .ch-dialog')) document.querySelector('#dialog_layer .ch-dialog .ch-button-quiet:last-child').click();")
        a.size(1280, 800)

    def test_5_a_dropped_websocket_reconnects_by_itself(self):
        a = self.a
        a.open(self.server.url())
        session_id = a.js('return cardhall.test.sessionId();')
        before = a.js('return cardhall.test.pnum();')
        # The server answers a valid takeover with "RefreshTables" on the new connection.
        a.js("window.__refresh = 0; cardhall.handlers.RefreshTables = function () { window.__refresh++; };")
        a.js('cardhall.test.dropSocket();')
        a.wait("return cardhall.state() === 'reconnecting' || cardhall.state() === 'open';", 'the drop')
        needle = ' reconnects session %s' % session_id
        deadline = time.time() + WAIT
        while not any(needle in line for line in self.server.lines()):
            self.assertLess(time.time(), deadline, 'the server saw no takeover of session %s' % session_id)
            time.sleep(0.1)
        a.wait("return cardhall.state() === 'open';", 'the reconnect')
        a.wait('return window.__refresh > 0;', '"RefreshTables" on the new connection')
        self.assertEqual(a.js('return cardhall.test.sessionId();'), session_id, 'the same session')
        self.assertGreater(a.js('return cardhall.test.pnum();'), before, 'packet numbers go on across the reconnect')
        self.assertFalse(any('Out of sequence' in line for line in self.server.lines()))

    def test_5b_the_clients_side_of_login_transfer_and_notes(self):
        """The client's half of each exchange, with the server's answers played into the page: what
        it sends is what the server checks."""
        a = self.a
        a.open(self.server.url())
        a.js(RECORD_SENT)

        def sent(response):
            return a.wait("var s = window.__sent.filter(function (p) { return p.Response === '%s'; });"
                          "return s.length ? s[s.length - 1] : null;" % response, 'a "%s" packet' % response)

        def play(packet):
            a.js('cardhall.receive(arguments[0]);', json.dumps(packet))

        a.click('#login_button')
        a.type(a.dialog('login') + ' input[name=player]', 'carol')
        a.type(a.dialog('login') + ' input[name=password]', 'pässword')
        a.type(a.dialog('login') + ' input[name=valcode]', ' ab12cd34 ')
        a.click(a.dialog('login') + ' [data-button=login]')
        self.assertEqual(sent('LoginRequest')['Player'], 'carol')
        play({'Command': 'LoginSalt', 'Salt': '0A1B2C3D'})
        login = sent('Login')
        with open(os.path.join(SOURCE, 'resources/protocol/password_vectors.json')) as f:
            vectors = json.load(f)
        # Hash is the first round over the stored salt: its SHA-256 is the stored digest.
        self.assertEqual(a.js('return CardhallCore.sha256(arguments[0]);', login['Hash']), vectors['Stored'][0].split('-')[1])
        self.assertRegex(login['NextHash'], r'^[0-9A-F]{8}-[0-9A-F]{64}$')
        self.assertNotEqual(login['NextHash'][:8], '0A1B2C3D', 'a fresh salt for the next login')
        self.assertEqual(login['ValCode'], 'AB12CD34')
        self.assertEqual(login['PNum'], a.js('return cardhall.test.pnum();'))
        play({'Command': 'Login', 'Status': 'Error', 'Text': 'Password is incorrect for <b>carol</b> & co', 'Redirect': 'No'})
        self.assertEqual(a.js("return document.querySelector('%s .ch-dialog-error').textContent;" % a.dialog('login')),
                         'Password is incorrect for carol & co')
        a.click(a.dialog('login') + ' [data-button=login]')
        play({'Command': 'LoginSalt', 'Salt': '0A1B2C3D'})
        login = sent('Login')
        play({'Command': 'Login', 'Status': 'Ok', 'Player': 'Carol', 'PlayerKey': '00', 'Avatar': 5, 'AvatarFile': 'No',
              'AvatarCrc': '00000000', 'Permissions': 'vip', 'Email': 'c@example.test'})
        self.assertEqual(a.js('return cardhall.test.player();'), 'Carol', "the account's spelling")
        self.assertEqual(a.js('return cardhall.test.seed();'), login['NextHash'], 'the seed is the new stored hash')
        sent('Balance')
        play({'Command': 'Balance', 'Available': 1234.5, 'Available2': 0, 'InPlay': 0, 'InPlay2': 0, 'Total': 1234.5, 'Total2': 0})
        self.assertEqual(a.js("return document.getElementById('player_balance').textContent;"), '1,234.50')
        # A reconnect proves the login with SHA-256 of the seed and the session ID.
        self.assertEqual(a.js('return CardhallCore.reconnectProof(cardhall.test.seed(), cardhall.test.sessionId());'),
                         a.js('return CardhallCore.sha256(cardhall.test.seed() + cardhall.test.sessionId());'))
        # The transfer's two steps: "Confirm", the server's prompt, then "Finish" with the same values.
        a.click('#account_button')
        a.click('#account_menu [data-menu=LobbyMenuAccountTransfer1]')
        a.type(a.dialog('transfer') + ' input[name=recipient]', 'Dave')
        a.type(a.dialog('transfer') + ' input[name=amount]', '12.5')
        a.click(a.dialog('transfer') + ' [data-button=transfer]')
        confirm = sent('Transfer')
        self.assertEqual((confirm['Action'], confirm['Recipient'], confirm['Amount'], confirm['Primary']), ('Confirm', 'Dave', '12.5', 'Yes'))
        play({'Command': 'Transfer', 'Amount': 12.5, 'Primary': 'Yes', 'Recipient': 'Dave',
              'Message': 'Transfer 12.50 chips from your account to Dave ( from <img src=x onerror="window.__pwned=1">) ?'})
        a.click(a.dialog('transferconfirm') + ' [data-button=ok]')
        finish = sent('Transfer')
        self.assertEqual((finish['Action'], finish['Recipient'], finish['Amount'], finish['Primary']), ('Finish', 'Dave', '12.5', 'Yes'))
        # A note with a colour label and a chat block.
        play({'Command': 'PlayerNotes', 'Subject': ['*labels*'], 'Color': [0], 'Chat': ['Yes'], 'Note': ['["", "fish"]']})
        play({'Command': 'Logins', 'Clear': 'Yes', 'Total': 2, 'Player': ['Carol', 'Dave'], 'RealName': ['', ''],
              'Location': ['', ''], 'Login': ['', '']})
        a.click('#players_list [data-player=Dave]')
        a.js("var s = document.querySelector('%s select[name=color]'); s.value = '1'; s.dispatchEvent(new Event('change'));" % a.dialog('note'))
        a.click(a.dialog('note') + ' input[name=block]')
        a.type(a.dialog('note') + ' textarea[name=note]', 'limps a lot')
        a.shot('client_note.png')
        a.click(a.dialog('note') + ' [data-button=save]')
        note = sent('PlayerNote')
        self.assertEqual((note['Subject'], note['Color'], note['Chat'], note['Note']), ('Dave', 1, 'No', 'limps a lot'))
        self.assertTrue(a.js("return document.querySelector('#players_list [data-player=Dave] .ch-note-dot').style.backgroundColor !== '';"))
        play({'Command': 'LobbyChat', 'Player': 'Dave', 'Text': 'blocked line', 'Color': '#123456', 'Title': ''})
        self.assertFalse(a.js("return Array.prototype.some.call(document.querySelectorAll('#lobby_chat .ch-chat-text'),"
                              " function (t) { return t.textContent === 'blocked line'; });"), 'a blocked player\'s chat is not shown')
        self.assertIsNone(a.js('return window.__pwned === undefined ? null : window.__pwned;'))
        a.open(self.server.url())

    def test_5c_session_keys_and_passwords_from_the_page_log_in_by_themselves(self):
        a = self.a
        script = a.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORD_SENT})
        try:
            a.open(self.server.url('?LoginName=erin&SessionKey=K3Y-1'))
            login = a.wait("return window.__sent.filter(function (p) { return p.Response === 'Login'; })[0];", 'the key login')
            self.assertEqual((login['Player'], login['SessionKey']), ('erin', 'K3Y-1'))
            self.assertNotIn('Hash', login)
            a.js("cardhall.receive(JSON.stringify({Command: 'Login', Status: 'Ok', Player: 'Erin', Permissions: ''}));")
            self.assertEqual(a.js('return cardhall.test.seed();'), 'K3Y-1', 'a key login keeps the key as its seed')
            a.open(self.server.url('?LoginName=erin&LoginPassword=pw'))
            request = a.wait("return window.__sent.filter(function (p) { return p.Response === 'LoginRequest'; })[0];",
                             'the password login')
            self.assertEqual(request['Player'], 'erin')
            # A name alone fills the login dialog.
            a.open(self.server.url('?LoginName=erin'))
            self.assertEqual(a.wait("var i = document.querySelector('%s input[name=player]'); return i && i.value;"
                                    % a.dialog('login'), 'the login dialog'), 'erin')
        finally:
            a.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})
            a.open(self.server.url())

    def test_5d_a_session_the_server_ends_is_not_taken_over(self):
        a = self.a
        a.open(self.server.url())
        a.js("cardhall.receive(JSON.stringify({Command: 'Message', Text: 'Connection terminated by <b>the house</b>', Disconnect: 'Yes'}));")
        a.js('cardhall.test.dropSocket();')
        a.wait("return cardhall.state() === 'closed';", 'the closed state')
        self.assertEqual(a.js("return document.getElementById('games_message_text').textContent;"),
                         'Connection terminated by <b>the house</b>')
        self.assertEqual(a.js("return document.querySelector('#dialog_layer .ch-markup').textContent;"),
                         'Connection terminated by the house')
        # Another notice goes into the same dialog: one dialog however many come.
        a.js("cardhall.receive(JSON.stringify({Command: 'Message', Text: 'Logged in elsewhere', Disconnect: 'Yes'}));")
        self.assertEqual(a.js("return Array.prototype.map.call(document.querySelectorAll('#dialog_layer .ch-dialog'),"
                              " function (d) { return d.querySelector('.ch-markup').textContent; });"), ['Logged in elsewhere'])
        # A drop goes through "reconnecting" with a timer set: here neither, and no new socket.
        self.assertEqual(a.js('return [cardhall.state(), cardhall.test.reconnecting()];'), ['closed', False])
        # The retry button starts a fresh session.
        a.js("document.querySelectorAll('#dialog_layer .ch-dialog .ch-button').forEach(function (b) { b.click(); });")
        a.click('#reconnect_button')
        a.wait("return cardhall.state() === 'open' && cardhall.test.pnum() === 1;", 'a new session')

    def test_6_two_players_log_in_see_each_other_chat_and_log_out(self):
        if not self.logins:
            self.skipTest('the server does not answer logins yet')
        a, b = self.a, self.b
        a.open(self.server.url())
        b.open(self.server.url())
        for browser, (name, password, _) in ((a, PREMADE[0]), (b, PREMADE[1])):
            self.log_in(browser, name, password)
        for browser in (a, b):
            browser.wait("var n = cardhall.test.logins().map(function (r) { return r.Player; });"
                         "return n.indexOf('ann_t') >= 0 && n.indexOf('ben_t') >= 0;", 'both players listed')
        for width, height in SIZES:
            a.size(width, height)
            a.shot('client_logged_in_%dx%d.png' % (width, height))
            self.assert_layout(a, width, height)
        a.size(1280, 800)
        # Lobby chat with a hostile line reaches the other browser as text.
        a.type('#lobby_chat_input', HOSTILE + ' hello')
        a.driver.find_element(By.CSS_SELECTOR, '#lobby_chat_input').send_keys('\n')
        b.wait("var l = document.querySelectorAll('#lobby_chat .ch-chat-text');"
               "return l.length && l[l.length - 1].textContent === %s;" % json.dumps(HOSTILE + ' hello'),
               'the chat line in the second browser')
        self.assertIsNone(b.js('return window.__pwned === undefined ? null : window.__pwned;'))
        self.assertEqual(b.js("return document.querySelectorAll('#client_div img[src=\"x\"]').length;"), 0)
        b.shot('client_chat.png')
        # The WebSocket of a logged-in page drops: the client proves its login on a new connection.
        b.js('cardhall.test.dropSocket();')
        deadline = time.time() + WAIT
        while not any('ben_t reconnects session' in line for line in self.server.lines()):
            self.assertLess(time.time(), deadline, 'the logged-in takeover')
            time.sleep(0.1)
        b.wait("return cardhall.state() === 'open' && cardhall.test.player() === 'ben_t';", 'ben back online')
        self.assertFalse(any('Invalid reconnect' in line for line in self.server.lines()))
        # Ann logs out; she is a guest again on a fresh session and drops out of ben's list.
        self.log_out(a)
        b.wait("return cardhall.test.logins().every(function (r) { return r.Player !== 'ann_t'; });", 'ann gone')
        self.log_out(b)

    def test_7_a_new_account_with_its_validation_code(self):
        if not self.accounts:
            self.skipTest('the server does not answer account requests yet')
        a = self.a
        a.open(self.server.url())
        self.create_account(a, 'alice_t', 'secret-alice')
        code = self.mail.wait_for(r'(?s)To: <?alice_t@example\.test.*validation code ([0-9A-F]{8})').group(1)
        # The server's messages about the new account show in the login dialog.
        info = a.wait("var i = document.querySelector('%s .ch-dialog-info'); return i && i.textContent;" % a.dialog('login'),
                      'the account messages')
        self.assertIn('alice_t', info)
        a.shot('client_validation.png')
        if not self.logins:
            return
        a.type(a.dialog('login') + ' input[name=valcode]', code)
        a.click(a.dialog('login') + ' [data-button=login]')
        a.wait("return cardhall.test.player() === 'alice_t';", 'the login of alice_t')
        a.wait("return document.getElementById('player_balance').textContent !== '';", 'the balance')
        self.close_news(a, 'alice_t')
        self.log_out(a)

    def test_8_a_transfer_shows_in_the_other_players_balance(self):
        if not (self.logins and self.accounts):
            self.skipTest('the server does not answer logins and account requests yet')
        a, b = self.a, self.b
        a.open(self.server.url())
        b.open(self.server.url())
        for browser, (name, password, _) in ((a, PREMADE[0]), (b, PREMADE[1])):
            self.log_in(browser, name, password)
        before = b.wait("return document.getElementById('player_balance').textContent;", 'ben\'s balance')
        self.assertEqual(before, '250')
        a.click('#account_button')
        a.click('#account_menu [data-menu=LobbyMenuAccountTransfer1]')
        a.type(a.dialog('transfer') + ' input[name=recipient]', 'ben_t')
        a.type(a.dialog('transfer') + ' input[name=amount]', '7')
        a.click(a.dialog('transfer') + ' [data-button=transfer]')
        a.wait("return document.querySelector('%s');" % a.dialog('transferconfirm'), 'the confirmation')
        a.shot('client_transfer_confirm.png')
        a.click(a.dialog('transferconfirm') + ' [data-button=ok]')
        a.wait("var m = document.querySelector('#dialog_layer .ch-markup'); return m && m.textContent === 'Transfer complete';",
               'the transfer\'s answer')
        a.wait("return document.getElementById('player_balance').textContent === '993';", 'ann\'s balance after the transfer')
        b.wait("return document.getElementById('player_balance').textContent === '257';", 'ben\'s balance after the transfer')
        self.close_dialogs(a)
        self.close_dialogs(b)
        b.click('#account_button')
        b.click('#account_menu [data-menu=LobbyMenuAccountBalance]')
        b.wait("var c = document.querySelector('%s td[data-balance=Available]'); return c && c.textContent === '257';"
               % b.dialog('balance'), 'the balance dialog')
        for width, height in SIZES:
            b.size(width, height)
            b.shot('client_balance_%dx%d.png' % (width, height))
        b.size(1280, 800)
        self.close_dialogs(b)
        self.log_out(a)
        self.log_out(b)

    def assert_layout(self, browser, width, height):
        overflow = browser.js("""
              var lobby = document.getElementById('lobby').getBoundingClientRect();
              var out = [];
              if (lobby.right > window.innerWidth || lobby.bottom > window.innerHeight) out.push('lobby');
              var logo = document.querySelector('#lobby .ch-logo').getBoundingClientRect();
              var first = document.querySelector('#lobby .ch-header-right').getBoundingClientRect();
              if (first.left < logo.right) out.push('header over the logo');
              document.querySelectorAll('#lobby .ch-header-right button, #lobby .ch-tab, #lobby .ch-chat, #lobby .ch-side, #lobby .ch-footer').forEach(function (e) {
                var r = e.getBoundingClientRect();
                if (r.width && (r.right > lobby.right + 1 || r.bottom > lobby.bottom + 1 || r.left < lobby.left - 1)) out.push(e.id || e.className);
              });
              return out;""")
        self.assertEqual(overflow, [], 'nothing leaves the lobby or overlaps at %dx%d' % (width, height))

    def log_in(self, browser, name, password):
        browser.log_in(name, password)
        if self.accounts:
            browser.wait("return document.getElementById('player_balance').textContent !== '';", 'the balance')
        self.close_news(browser, name)

    def log_out(self, browser):
        self.close_dialogs(browser)
        browser.click('#login_button')
        browser.wait("return document.getElementById('lobby').getAttribute('data-login') === 'out' && cardhall.state() === 'open'"
                     " && cardhall.test.pnum() >= 1;", 'the logout')

    def close_news(self, browser, name):
        # SiteNewsShow is Yes: the news come at every login, as the operator's HTML.
        news = browser.wait("var n = document.querySelector('%s .ch-html b'); return n && n.textContent;"
                            % browser.dialog('news'), 'the news')
        self.assertEqual(news, 'test')
        if name in ('ann_t', 'alice_t'):
            browser.shot('client_news.png')
        self.close_dialogs(browser)

    def create_account(self, browser, name, password):
        browser.click('#login_button')
        browser.click(browser.dialog('login') + ' [data-button=create]')
        d = browser.dialog('newaccount')
        browser.wait("return document.querySelector('%s');" % d, 'the new-account dialog')
        browser.type(d + ' input[name=player]', name)
        browser.type(d + ' input[name=password]', password)
        browser.type(d + ' input[name=confirm]', password)
        browser.type(d + ' input[name=email]', name + '@example.test')
        browser.click(d + ' [data-avatar="12"]')
        browser.click(d + ' [data-button=save]')
        # The account exists: the login dialog opens with the new name and password filled in.
        browser.wait("var i = document.querySelector('%s input[name=player]'); return i && i.value === '%s';"
                     % (browser.dialog('login'), name), 'the login dialog after the new account')
        self.assertEqual(browser.js("return document.querySelector('%s input[name=password]').value;" % browser.dialog('login')),
                         password)

    def close_dialogs(self, browser):
        browser.js("var d; while ((d = document.querySelector('#dialog_layer > .ch-dialog:last-child'))) {"
                   "  var b = d.querySelectorAll('.ch-dialog-buttons .ch-button'); b[b.length - 1].click(); }")


class ClientRefused(unittest.TestCase):
    """A server at its session limit closes with 4003; the page shows the site's text for it."""

    def test_the_close_code_shows_its_own_text(self):
        root = tempfile.mkdtemp(prefix='cardhall-client-')
        server = client_page_test.Server(root, {'MaxSessions': '0'})
        browser = Browser('refused browser')
        try:
            browser.driver.get(server.url())
            browser.wait("return window.cardhall && cardhall.state() === 'closed';", 'the refusal')
            expected = browser.js('return params.connectError4003;')
            self.assertTrue(expected)
            self.assertEqual(browser.js("return document.getElementById('games_message_text').textContent;"), expected)
            browser.shot('client_refused.png')
            self.assertEqual(browser.errors(), [])
        finally:
            browser.quit()
            server.stop()
            shutil.rmtree(root, ignore_errors=True)


class ClientServerStop(unittest.TestCase):
    """The server's own stop (Ctrl-C, SIGTERM) tells an open page that the server stopped: no
    administrator ended anything."""

    def test_the_page_says_that_the_server_stopped(self):
        root = tempfile.mkdtemp(prefix='cardhall-client-')
        server = client_page_test.Server(root, {})
        browser = Browser('stopped browser')
        try:
            browser.open(server.url())
            self.assertEqual(server.stop(), 0)
            said = browser.wait("var d = document.querySelector('#dialog_layer [data-dialog=disconnect] .ch-dialog-body');"
                                "return cardhall.state() === 'closed' && d && d.textContent;", 'the notice of the stop')
            self.assertEqual(said, 'The server stopped. Reload this page once it runs again.')
            self.assertEqual(browser.js("return document.getElementById('games_message_text').textContent;"), said)
            for width, height in ((1280, 800), (844, 390), (390, 844)):
                browser.size(width, height)
                browser.shot('client_server_stopped_%dx%d.png' % (width, height))
            self.assertEqual(browser.errors(), [])
        finally:
            browser.quit()
            server.stop()
            shutil.rmtree(root, ignore_errors=True)


def main():
    client_page_test.browser_test_main(sys.modules[__name__])


if __name__ == '__main__':
    main()
