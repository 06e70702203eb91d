#!/usr/bin/env python3
"""A new player in the room of a first run, in headless Chromium, through the README's steps:

  client_room_test.py --binary build/asan/cardhall --out build/asan

The server starts in a new machine root as tools/run starts it (CARDHALL_PLAY_ROOM=Yes) and fills
its own room; its start line names the player page, which the page is opened at. Nothing is
written into the server's files. The player creates an account in the page (which logs him in
with it), finds his play chips
and the chip request, and tools/ringbots --server seats bots at two tables (one of them full). With
the keyboard he picks a table in the lobby, joins and leaves the full table's waiting list (from
the lobby and from its window), sits down at the other with chips and plays hands: his seat is at
the bottom centre, the slider and the amount field keep to big blinds and whole chips, the turn's
clock shows for the whole turn and the time bank after it, the replay steps aside for his turn,
and the keys fold, check or call, raise and pick the quick amounts. At 1280x800, 960x540 and a
phone's 844x390 (and upright, 390x844) no seat's box is covered by anything, and on the phone every
control is at least 40 pixels high and no text is under 14 pixels. In the end the bots and the
player leave and the money of the accounts and the house adds up to nothing, as it began.
Screenshots: room_*.png in --out."""
import contextlib
import decimal
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser of those tests)
import client_page_test  # noqa: E402  (the error recorder and the test main)

ARGS = None
ROOM = client_page_test.cardhall_room
RINGBOTS = os.path.join(cb.SOURCE, 'tools', 'ringbots')
WAIT = 60
HAND_WAIT = 240  # a hand of four under the sanitizer on a loaded machine; every wait ends when its condition holds
TABLE = "Hold'em 6-Max"
FULL = 'Omaha Pot Limit'
PLAYER = ('newcomer', 'newcomer-pw')
SIZES = ((1280, 800), (960, 540), (844, 390))
UPRIGHT = (390, 844)
PHONES = ((844, 390), UPRIGHT)
TURN_CLOCK, TURN_WARNING, TIME_BANK = 30, 10, 60  # the room's tables keep the table defaults
# The game clock's speed here: the real one, so that the page's countdown (real seconds) and the
# table's turn clock (game seconds) count alike over the first turn. The test holds the clock while
# the player answers a turn, takes the time bank's pictures or waits on a reserved seat.
SPEED = 1

# The page notes every second its own seat's clock shows (and whether the ring, the bank and the
# Time button show) as it draws them, so that the countdown is read whole however late the test
# looks; with window.__clock.bank set, it presses the Time button the moment the warning has brought
# it and the clock shows the warning's seconds (the page counts from the packet's arrival, a moment
# behind the table), and notes the seconds shown then.
CLOCK_RECORDER = """
if (window.__clock) return;
var c = window.__clock = {seen: [], bank: false, atWarning: null};
var win = arguments[0], warning = arguments[1];
function look() {
  var w = document.querySelector(win), s = w && w.querySelector('.ch-seat-mine');
  var label = s && s.querySelector('.ch-seat-clock');
  var offered = !!(w && w.querySelector('.ch-action-button[data-name=Time]'));
  var now = [label ? Number(label.textContent) : null, s ? s.getAttribute('data-clock') : null,
             !!(s && s.querySelector('.ch-seat-ring')), offered];
  var last = c.seen.length ? c.seen[c.seen.length - 1] : null;
  if (!last || JSON.stringify(last) !== JSON.stringify(now)) c.seen.push(now);
  if (c.bank && offered && c.offered === undefined) c.offered = c.seen.length - 1;
  if (c.bank && offered && now[0] !== null && now[0] <= warning) {
    c.bank = false;
    c.atWarning = {seconds: now[0], index: c.seen.length - 1};
    w.querySelector('.ch-action-button[data-name=Time]').click();
  }
}
new MutationObserver(look).observe(document.body, {childList: true, subtree: true, characterData: true, attributes: true,
                                                   attributeFilter: ['data-clock', 'class']});
look();
"""

# Every visible thing that covers a seat's box of the shown table window (its own parts aside), and
# every seat's box that leaves the stage.
OVERLAPS = """
var win = document.querySelector('.ch-table-window[data-table="' + arguments[0] + '"]');
function shown(e) {
  var r = e.getBoundingClientRect(), st = getComputedStyle(e);
  return r.width > 0 && r.height > 0 && st.visibility !== 'hidden' && st.display !== 'none';
}
function cross(a, b) {
  return Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
}
var out = [], stage = win.querySelector('.ch-table-stage').getBoundingClientRect();
var seats = Array.prototype.filter.call(win.querySelectorAll('.ch-seat'), shown);
var others = Array.prototype.filter.call(win.querySelectorAll(
  '.ch-seat, .ch-bet, .ch-dealer, .ch-board .ch-playcard, .ch-pot, .ch-pot-stack, .ch-cap-banner, .ch-straddle-live,' +
  ' .ch-choice, .ch-table-head, .ch-table-foot, .ch-trny-strip > *'), shown);
seats.forEach(function (s) {
  var box = s.getBoundingClientRect();
  if (box.left < stage.left - 1 || box.right > stage.right + 1 || box.top < stage.top - 1 || box.bottom > stage.bottom + 1)
    out.push('seat ' + s.getAttribute('data-seat') + ' leaves the stage');
  others.forEach(function (o) {
    if (o === s || s.contains(o) || o.contains(s)) return;
    var r = o.getBoundingClientRect();
    if (cross(box, r))
      out.push(o.className + (o.getAttribute('data-seat') ? ' ' + o.getAttribute('data-seat') : '') + ' over seat ' + s.getAttribute('data-seat') +
               ' (' + [r.left, r.top, r.right, r.bottom].map(Math.round) + ' / ' + [box.left, box.top, box.right, box.bottom].map(Math.round) + ')');
  });
});
return out;
"""

# On a phone: the controls a finger uses at least 40 pixels high, no text under 14 pixels.
PHONE_RULES = """
var root = arguments[0] ? document.querySelector('.ch-table-window[data-table="' + arguments[0] + '"]') : document.getElementById('lobby');
function shown(e) {
  for (var n = e; n && n !== document.body; n = n.parentElement) {
    var st = getComputedStyle(n);
    if (st.display === 'none' || st.visibility === 'hidden' || n.hasAttribute('inert')) return false;
  }
  var r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < innerHeight;
}
var small = [], tiny = [], crossed = [];
root.querySelectorAll('button, select, input[type=text], input[type=range], .ch-table-check, .ch-preaction, .ch-seat-open, #games_body tr')
  .forEach(function (e) {
    if (shown(e) && e.getBoundingClientRect().height < 40) small.push((e.className || e.tagName) + ' ' + Math.round(e.getBoundingClientRect().height));
  });
root.querySelectorAll('*').forEach(function (e) {
  var own = Array.prototype.some.call(e.childNodes, function (n) { return n.nodeType === 3 && n.textContent.trim(); });
  if (own && shown(e) && parseFloat(getComputedStyle(e).fontSize) < 14) tiny.push((e.className || e.tagName) + ' ' + getComputedStyle(e).fontSize);
});
// The controls and texts of the foot never lie over one another, nor past the window's sides.
var box = root.getBoundingClientRect();
var parts = Array.prototype.filter.call(root.querySelectorAll('button, input, select, .ch-table-check, .ch-preaction, .ch-table-message, .ch-hand-helper'),
  function (e) {
    if (!shown(e) || e.closest('.ch-seat, .ch-dialog, .ch-table-log, .ch-menu')) return false;
    return !(e.parentElement && e.parentElement.closest('.ch-table-check, .ch-preaction'));
  });
parts.forEach(function (a, i) {
  var r = a.getBoundingClientRect();
  if (r.left < box.left - 1 || r.right > box.right + 1) crossed.push((a.className || a.tagName) + ' past the side');
  parts.slice(i + 1).forEach(function (b) {
    if (a.contains(b) || b.contains(a)) return;
    var q = b.getBoundingClientRect();
    if (Math.min(r.right, q.right) - Math.max(r.left, q.left) > 1 && Math.min(r.bottom, q.bottom) - Math.max(r.top, q.top) > 1)
      crossed.push((a.className || a.tagName) + ' / ' + (b.className || b.tagName));
  });
});
return {small: small, tiny: tiny, crossed: crossed};
"""


def js_text(value):
    """A text as a JavaScript (and JSON) string literal: table names hold apostrophes."""
    return json.dumps(value)


def first_run_room(prefix, binary, speed, page_name):
    """A server started in a new machine root as tools/run starts it (no file of the data folder is
    written before its first start, which fills the room), on a game clock of `speed`, and a page
    that keeps what it sends (window.__sent): the root, the server and the page."""
    root = tempfile.mkdtemp(prefix=prefix)
    server = ROOM.Server(binary, root, None, env={'CARDHALL_PLAY_ROOM': 'Yes', 'CARDHALL_GAME_SPEED': str(speed)})
    page = cb.Browser(page_name)
    page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': cb.RECORD})
    return root, server, page


class ClientRoom(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.server, cls.page = first_run_room('cardhall-room-', ARGS.binary, SPEED, 'room page')
        cls.bots = []

    @classmethod
    def tearDownClass(cls):
        cb.close_room(cls.server, cls.root, cls.stop_bots, cls.page.quit)

    @classmethod
    def stop_bots(cls):
        """Ctrl-C for every tools/ringbots: the bots leave their seats and log out."""
        for bots in cls.bots:
            if bots.poll() is None:
                bots.send_signal(signal.SIGINT)
        said = []
        for bots in cls.bots:
            try:
                said.append(bots.communicate(timeout=WAIT)[0])
            except subprocess.TimeoutExpired:
                bots.kill()
                said.append(bots.communicate()[0])
        cls.bots = []
        return said

    # ------------------------------------------------------------------ helpers
    def start_bots(self, *args):
        bots = subprocess.Popen(['/usr/bin/python3', RINGBOTS, '--server', self.server.url(), '--leave-every', '0'] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        type(self).bots.append(bots)
        return bots

    def table(self, name, what='', timeout=WAIT):
        """The page's record of a table (wait for `what`, a condition on t, when given)."""
        script = 'var t = cardhall.test.tables()[%s]; return t && (%s);' % (js_text('R' + name), what or 't')
        get = 'return cardhall.test.tables()[%s];' % js_text('R' + name)
        if what:
            try:
                self.page.wait(script, what, timeout)
            except AssertionError:
                self.page.shot('room_failed.png')
                t = self.page.js(get) or {}
                raise AssertionError('%s: no %s (buttons %s, clock %s, seated %s)' % (name, what, t.get('buttons'), t.get('clock'),
                                                                                     t.get('seated')))
        return self.page.js(get)

    def window(self, name):
        return '.ch-table-window[data-table=%s]' % js_text(name)

    def q(self, css):
        """A selector for a script."""
        return 'document.querySelector(%s)' % js_text(css)

    def sent(self, response):
        return self.page.js("return window.__sent.filter(function (p) { return p.Response === %s; });" % js_text(response))

    def press(self, key):
        """A key to the page, focus off any field."""
        self.page.js('if (document.activeElement) document.activeElement.blur();')
        ActionChains(self.page.driver).send_keys(key).perform()

    def lobby_row(self, name):
        return self.page.js("var r = %s; return r && {players: r.cells[r.cells.length - 2].textContent, wait: r.cells[r.cells.length - 1].textContent,"
                            " selected: r.classList.contains('ch-selected'), focused: document.activeElement === r};"
                            % self.q('#games_body tr[data-id=%s]' % js_text(name)))

    def choose_by_keyboard(self, name):
        """Tab into the lobby's grid, then the arrow keys down to the row of `name`."""
        self.page.js("document.getElementById('login_button').focus();")
        for _ in range(30):
            if self.page.js("return document.activeElement && document.activeElement.parentNode === document.getElementById('games_body');"):
                break
            ActionChains(self.page.driver).send_keys(Keys.TAB).perform()
        else:
            self.fail('the grid is not reachable with Tab')
        ids = self.page.js("return Array.prototype.map.call(document.querySelectorAll('#games_body tr'), function (r) { return r.getAttribute('data-id'); });")
        for _ in range(10):
            at = self.page.js("return document.activeElement.getAttribute('data-id');")
            if at == name:
                break
            ActionChains(self.page.driver).send_keys(Keys.ARROW_DOWN if ids.index(at) < ids.index(name) else Keys.ARROW_UP).perform()
        row = self.lobby_row(name)
        self.assertTrue(row['selected'] and row['focused'], 'the row of %s chosen by the keys: %s' % (name, row))

    def money(self):
        players, house = ROOM.stored_money(self.server.data)
        return players, house, sum(players.values()) + sum(house.values())

    def check_layouts(self, name, label):
        """The table window of `name` at every size: nothing over a seat's box, a phone's rules, a screenshot."""
        for width, height in SIZES + (UPRIGHT,):
            self.page.size(width, height)
            self.page.wait("var w = %s; return w && w.getAttribute('data-layout') === %s;"
                           % (self.q(self.window(name)), js_text('tall' if width < height else 'short' if height < 480 else 'desk')),
                           'the layout of %dx%d' % (width, height))
            self.page.shot('room_%s_%dx%d.png' % (label, width, height))
            self.assertEqual(self.page.js(OVERLAPS, name), [], '%s at %dx%d: nothing over a seat' % (label, width, height))
            if (width, height) in PHONES:
                rules = self.page.js(PHONE_RULES, name)
                self.assertEqual(rules['small'], [], '%s at %dx%d: touch targets' % (label, width, height))
                self.assertEqual(rules['tiny'], [], '%s at %dx%d: text' % (label, width, height))
            rules = self.page.js(PHONE_RULES, name)
            self.assertEqual(rules['crossed'], [], '%s at %dx%d: the controls apart' % (label, width, height))
        self.page.size(1280, 800)

    def wait_turn(self, timeout=HAND_WAIT):
        """Waits for the player's turn (the buttons of a bet round) and returns them, the game clock
        running. A player who lost his chips (the bots play for them) adds chips first and comes back
        (Ready). Sat out with chips, he missed a turn: the test answers every turn with the clock
        held, so that is a fault."""
        deadline = time.time() + timeout
        while True:
            buttons = self.table(TABLE, "t.buttons && (t.buttons.Button1 === 'Fold' || t.buttons.Button1 === 'Bring' ||"
                                        " t.buttons.Button2 === 'Ready' || t.buttons.Button3 === 'Add Chips')",
                                 max(1, deadline - time.time()))['buttons']
            if buttons.get('Button1') in ('Fold', 'Bring'):
                return buttons
            if buttons.get('Button3') != 'Add Chips' and self.my_chips() != 0:
                self.fail('the player was sat out with chips (buttons %s; his last answers %s)'
                          % (buttons, [(b.get('Button'), b.get('Amount')) for b in self.sent('Button')[-4:]]))
            self.add_chips()
            # The buttons may be gone meanwhile (the chips just added, a hand dealt): nothing to click.
            if (self.table(TABLE)['buttons'] or {}).get('Button2') == 'Ready':
                # Clicked by script: a dialog (the replay) may lie over the button.
                self.page.js("var b = document.querySelector(%s); if (b) b.click();"
                             % js_text(self.window(TABLE) + ' .ch-action-button[data-name=Ready]'))
                self.table(TABLE, "!(t.buttons && t.buttons.Button2 === 'Ready')")
            if time.time() > deadline:
                self.fail('no turn came')

    @contextlib.contextmanager
    def my_turn(self, timeout=HAND_WAIT):
        """The player's turn with the game clock held from the moment the test sees it: the block
        gets the turn's buttons and answers it however slow the machine; the clock runs on after it."""
        deadline = time.time() + timeout
        while True:
            self.wait_turn(max(1, deadline - time.time()))
            with self.server.clock_held():
                # Still his turn once held (the buttons the block gets are those it answers).
                buttons = self.table(TABLE)['buttons'] or {}
                if buttons.get('Button1') in ('Fold', 'Bring'):
                    yield buttons
                    return

    def my_chips(self):
        """The chips on the player's own seat (None without a seat)."""
        text = self.page.js("var c = %s; return c ? c.textContent : null;" % self.q(self.window(TABLE) + ' .ch-seat-mine .ch-seat-chips'))
        if text is None:
            return None
        digits = ''.join(ch for ch in text if ch.isdigit() or ch == '.')
        return decimal.Decimal(digits or '0')

    def add_chips(self):
        """Chips from the account to the seat, through the table's Add Chips dialog (its maximum)."""
        page = self.page
        # The offer after the hand that took the chips, else the table's own control.
        page.js("var w = %s, b = w.querySelector('.ch-action-button[data-name=\"Add Chips\"]') ||"
                " w.querySelector('[data-action=addchips]'); if (b) b.click();" % self.q(self.window(TABLE)))
        d = page.dialog('addchips')
        page.wait('return !!%s;' % self.q(d + ' [data-button=ok]'), 'the add-chips dialog')
        page.js("%s.click();" % self.q(d + ' [data-button=ok]'))
        page.wait("var c = %s; return !c || Number(c.textContent.replace(/[^0-9.]/g, '')) > 0;"
                  % self.q(self.window(TABLE) + ' .ch-seat-mine .ch-seat-chips'), 'chips on the seat', WAIT)

    # ------------------------------------------------------------------ the test
    def test_a_new_player_finds_the_room_sits_down_and_plays(self):
        page = self.page
        # The start line tells where the page is; that is where the player goes.
        line = [text for text in self.server.lines() if ' running (process ' in text][0]
        self.assertIn('the player page is %s (HTTP port %d, WebSocket port %d)' % (self.server.url(), self.server.http, self.server.ws),
                      line)
        page.open(self.server.url())
        page.size(1280, 800)
        page.wait("return document.querySelectorAll('#games_body tr').length === 3;", 'the room\'s three tables')
        self.assertEqual(page.js("return Array.prototype.map.call(document.querySelectorAll('#games_body tr'), function (r) {"
                                 " return r.getAttribute('data-id'); });"), [TABLE, FULL, 'Seven Card Stud'])
        self.assertEqual(page.js("return document.getElementById('site_name').textContent;"), 'Cardhall')
        page.shot('room_lobby_guest_1280x800.png')
        # A guest may watch a table; his chat line is not sent, and the panel says why.
        page.click('#games_body tr[data-id="Seven Card Stud"]')
        page.click('#observe_button')
        self.table('Seven Card Stud', 't.state')
        chat = page.driver.find_element(By.CSS_SELECTOR, self.window('Seven Card Stud') + ' .ch-log-input')
        chat.send_keys('hello', Keys.ENTER)
        page.wait("var l = %s; return l && l.textContent === 'You must be logged in to chat';"
                  % self.q(self.window('Seven Card Stud') + ' .ch-log-chat .ch-log-notice'), 'the reason in the chat panel')
        self.assertEqual(self.sent('Chat'), [])
        page.click(self.window('Seven Card Stud') + ' .ch-table-close')
        page.wait("return cardhall.test.shownTable() === '';", 'back in the lobby')

        # An account of his own, made in the page; it comes with play chips.
        page.click('#login_button')
        login = page.dialog('login')
        page.wait('return %s;' % self.q(login + ' [data-button=create]'), 'the login dialog')
        page.click(login + ' [data-button=create]')
        new = page.dialog('newaccount')
        page.wait('return %s;' % self.q(new + ' input[name=player]'), 'the account dialog')
        for field, value in (('player', PLAYER[0]), ('password', PLAYER[1]), ('confirm', PLAYER[1]), ('email', 'newcomer@example.test')):
            page.type('%s input[name=%s]' % (new, field), value)
        page.click(new + ' [data-button=save]')
        # The new account is logged in at once: no login dialog, the server's word that it is made.
        page.wait("return cardhall.test.player() === %s;" % js_text(PLAYER[0]), 'the login of the new account')
        self.assertEqual(self.sent('Login')[-1]['Player'], PLAYER[0])
        self.assertFalse(page.js("return !!%s || !!%s;" % (self.q(new), self.q(login))), 'no account or login dialog left')
        made = page.wait("var m = %s; return m && m.textContent;" % self.q('#dialog_layer [data-dialog^=message] .ch-markup'),
                         'the new account\'s message')
        self.assertEqual(made, 'New account has been created for %s' % PLAYER[0])
        for width, height in ((1280, 800),) + PHONES:
            page.size(width, height)
            page.shot('room_signed_up_%dx%d.png' % (width, height))
        page.size(1280, 800)
        page.click('#dialog_layer [data-dialog^=message] .ch-button-primary')
        page.wait("return document.getElementById('player_balance').textContent === '1,000';", 'the play chips')
        # Chips on request: the menu offers them; with a full balance the server says why not.
        page.click('#account_button')
        page.click('#account_menu [data-menu=LobbyMenuAccountRequest1]')
        said = page.wait("var d = document.querySelector('#dialog_layer .ch-dialog .ch-markup'); return d && d.textContent;",
                         'the answer to the chip request')
        self.assertEqual(said, 'Your balance is not below the default starting balance of 1000.')
        page.click('#dialog_layer .ch-dialog .ch-button-primary')
        page.wait("return document.getElementById('dialog_layer').style.display === 'none';", 'the message closed')
        for width, height in SIZES + (UPRIGHT,):
            page.size(width, height)
            page.shot('room_lobby_%dx%d.png' % (width, height))
            if (width, height) in PHONES:
                rules = page.js(PHONE_RULES, None)
                self.assertEqual(rules, {'small': [], 'tiny': [], 'crossed': []}, 'the lobby at %dx%d' % (width, height))
        page.size(1280, 800)

        # Players for the tables, as the README starts them: three at one, six (full) at the other.
        _, _, total = self.money()
        self.assertEqual(total, 0, 'a new account\'s chips come from the house')
        self.start_bots('--bots', '3', '--table', TABLE)
        self.start_bots('--bots', '6', '--free', '0', '--first', '11', '--table', FULL)
        try:
            page.wait("var r = %s; return r && r.cells[r.cells.length - 2].textContent === '6';"
                      % self.q('#games_body tr[data-id=%s]' % js_text(FULL)), 'the full table', HAND_WAIT)
        except AssertionError as e:
            raise AssertionError('%s; the bots said:\n%s' % (e, ''.join(type(self).stop_bots()))) from None

        # The full table's waiting list, joined from the lobby (the row chosen with the keys).
        self.choose_by_keyboard(FULL)
        page.wait("var b = document.getElementById('wait_button'); return b.style.display !== 'none' && b.textContent === 'Join Waiting List';",
                  'the lobby\'s waiting-list button')
        page.click('#wait_button')
        page.wait("return document.getElementById('wait_button').textContent === 'Leave Waiting List';", 'the place on the list')
        page.wait("return %s.cells[6].textContent === '1';" % self.q('#games_body tr[data-id=%s]' % js_text(FULL)),
                  'the lobby\'s waiting count')
        self.assertEqual(self.sent('Register')[-1], dict(self.sent('Register')[-1], Table=FULL, Type='R'))
        # The table's window says where he stands and lets him leave the list.
        self.choose_by_keyboard(FULL)
        ActionChains(page.driver).send_keys(Keys.ENTER).perform()
        self.table(FULL, 't.state')
        page.wait("return %s.textContent === 'Your waiting list position is #1';" % self.q(self.window(FULL) + ' .ch-table-message'),
                  'the position at the table')
        page.wait("var b = %s; return b.style.display !== 'none' && b.textContent === 'Leave Waiting List';"
                  % self.q(self.window(FULL) + ' .ch-table-wait'), 'the table\'s waiting-list button')
        page.shot('room_waiting_1280x800.png')
        page.click(self.window(FULL) + ' .ch-table-wait')
        page.wait("return %s.textContent === 'Join Waiting List';" % self.q(self.window(FULL) + ' .ch-table-wait'), 'off the list')
        self.assertEqual(self.sent('Unregister')[-1]['Table'], FULL)
        page.click(self.window(FULL) + ' .ch-table-close')
        page.wait("return cardhall.test.shownTable() === '';", 'back in the lobby')

        # A seat with chips at the other table: chosen with the keys, opened with Enter.
        page.wait("var r = %s; return r && Number(r.cells[r.cells.length - 2].textContent) >= 3;"
                  % self.q('#games_body tr[data-id=%s]' % js_text(TABLE)), 'the bots at the table', HAND_WAIT)
        self.choose_by_keyboard(TABLE)
        ActionChains(page.driver).send_keys(Keys.ENTER).perform()
        self.table(TABLE, 't.state')
        empty = page.js("var s = %s; return s && s.getAttribute('data-seat');" % self.q(self.window(TABLE) + ' .ch-seat-open'))
        self.assertIsNotNone(empty, 'a free seat')
        # The seat is his while the buy-in dialog is open, for the table's invite seconds (game time).
        with self.server.clock_held():
            page.click('%s .ch-seat[data-seat="%s"]' % (self.window(TABLE), empty))
            buyin = page.dialog('buyin')
            page.wait('return %s;' % self.q(buyin + ' input[name=amount]'), 'the buy-in dialog')
            page.type(buyin + ' input[name=amount]', '100')
            page.click(buyin + ' [data-button=ok]')
            self.table(TABLE, 't.seated === %s' % empty)
            page.wait("var c = %s; return c && c.textContent === '100';" % self.q(self.window(TABLE) + ' .ch-seat-mine .ch-seat-chips'),
                      'a seat with chips')
        page.wait("return document.getElementById('player_balance').textContent === '900';", 'the buy-in taken from the account')
        # His own seat is drawn at the bottom centre, the others above it.
        place = page.js("var w = %s, st = w.querySelector('.ch-table-stage').getBoundingClientRect(), m = w.querySelector('.ch-seat-mine').getBoundingClientRect();"
                        " var lowest = Math.max.apply(null, Array.prototype.map.call(w.querySelectorAll('.ch-seat'), function (s) { return s.getBoundingClientRect().bottom; }));"
                        " return {centre: (m.left + m.right) / 2 - (st.left + st.right) / 2, bottom: m.bottom, lowest: lowest};"
                        % self.q(self.window(TABLE)))
        self.assertLess(abs(place['centre']), 2, 'the player\'s seat is centred: %s' % place)
        self.assertEqual(place['bottom'], place['lowest'], 'and lowest: %s' % place)

        page.js(CLOCK_RECORDER, self.window(TABLE), TURN_WARNING)
        # Into the hand: a new player waits for the big blind unless he starts at once.
        page.wait("var t = cardhall.test.tables()[%s]; return t.buttons && (t.buttons.Button1 === 'Fold' || t.buttons.Button2 === 'Start' ||"
                  " t.buttons.Button1 === 'Bring');" % js_text('R' + TABLE), 'the first buttons', HAND_WAIT)
        # (The button goes as the hand that deals him in begins.)
        page.js("var b = %s; if (b) b.click();" % self.q(self.window(TABLE) + ' .ch-action-button[data-name=Start]'))
        # The page presses the Time button as soon as the warning has brought it.
        page.js("window.__clock.bank = true;")
        turn = self.wait_turn()

        # The clock from the turn's first second: a ring and the seconds, going down to the warning
        # (the page's own notes of what it drew; the clock runs, the table's warning ends the wait).
        page.wait("return !!window.__clock.atWarning;", 'the time bank at the warning', TURN_CLOCK + 60)
        clock = page.js("return window.__clock;")
        upto = clock['seen'][:clock['atWarning']['index'] + 1]
        begins = [i for i, c in enumerate(upto) if c[0] is not None]
        self.assertTrue(begins, 'the clock shows as the turn begins')
        shown = upto[begins[0]:]
        first = shown[0]
        self.assertGreaterEqual(first[0], TURN_CLOCK - 5)
        self.assertTrue(first[2], 'a ring round the avatar')
        seen = [c[0] for c in shown]
        self.assertNotIn(None, seen, 'the clock shows through the turn: %s' % shown)
        self.assertEqual(seen, sorted(seen, reverse=True), 'the clock only goes down: %s' % seen)
        # The bank is offered with the warning: the Time button comes at the warning's seconds, or
        # just before the warning's own clock packet sets them (the page counts from each packet's
        # arrival, a moment behind the table).
        self.assertLessEqual(clock['atWarning']['seconds'], TURN_WARNING)
        self.assertLessEqual(clock['atWarning']['index'] - clock['offered'], 1,
                             'the Time button came before the warning: %s' % clock['seen'][clock['offered']:])
        # The page counts real seconds; the server's game clock runs SPEED times faster.
        self.assertGreater(len(set(seen)), min(10, (TURN_CLOCK - TURN_WARNING) / SPEED - 3),
                           'the clock counted the turn down: %s' % seen)
        # The time bank follows the clock: it adds its seconds and the ring takes the bank's colour.
        page.wait("var s = %s; return s && s.getAttribute('data-clock') === 'bank';" % self.q(self.window(TABLE) + ' .ch-seat-mine'),
                  'the time bank on the ring')
        with self.server.clock_held():
            self.assertEqual(self.sent('Button')[-1]['Button'], 'Time')
            banked = [c[0] for c in page.js("return window.__clock.seen;") if c[1] == 'bank']
            self.assertGreater(banked[0], TURN_WARNING + 10)
            page.shot('room_timebank_1280x800.png')
            # While the bank runs (the clock held: the pictures take their time): the amounts of the
            # bet controls, and the sizes; the turn is still his after them.
            self.snapped_amounts(turn)
            self.check_layouts(TABLE, 'turn')
            now = self.table(TABLE)['buttons'] or {}
            self.assertIn(now.get('Button1'), ('Fold', 'Bring'), 'the turn is still his after the pictures: %s' % now)
            # C checks or calls.
            calls = len(self.sent('Button'))
            drawn = page.js("return window.__clock.seen.length;")
            self.press('c')
            page.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % calls, 'the key C')
            self.assertIn(self.sent('Button')[-1]['Button'], ('Check', 'Call'))
        # The clock running (the next seat's turn may come after a pause of the hand's flow), the
        # page's notes show the clock gone with the turn, however soon his next turn brought it back.
        page.wait("return window.__clock.seen.slice(%d).some(function (c) { return c[0] === null; });" % drawn,
                  'the clock gone with the turn')

        # A hand that ended can be replayed (not during his turn), and the replay steps aside when
        # the player's turn comes.
        deadline = time.time() + HAND_WAIT
        while True:
            t = self.table(TABLE)
            turn_now = t['buttons'] and t['buttons'].get('Button1') in ('Fold', 'Bring')
            if t['replays'] > 0 and not turn_now:
                page.click(self.window(TABLE) + ' .ch-table-replay')
                if page.js("return !!%s;" % self.q('#dialog_layer [data-dialog=replay]')):
                    break
            elif turn_now:
                with self.my_turn():
                    answered = len(self.sent('Button'))
                    self.press('c')
                    page.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % answered,
                              'the key C')
            if time.time() > deadline:
                self.fail('no hand to replay outside a turn')
            time.sleep(0.2)
        page.shot('room_replay_1280x800.png')
        with self.my_turn() as turn:
            page.wait("return !%s;" % self.q('#dialog_layer [data-dialog=replay]'), 'the replay closed for the turn')
            # 1 to 5 pick the quick amounts, R raises with the amount; F folds at a later turn.
            if turn.get('Button3') in ('Raise', 'Bet') and not self.table(TABLE)['bounds']['fixed'] and page.js(
                    "return %s.length >= 2;" % ("document.querySelectorAll(%s)" % js_text(self.window(TABLE) + ' .ch-quick'))):
                quick = page.js("return %s.getAttribute('data-amount');" % "document.querySelectorAll(%s)[1]" % js_text(self.window(TABLE) + ' .ch-quick'))
                self.press('2')
                page.wait("return %s.value === %s;" % (self.q(self.window(TABLE) + ' .ch-bet-input'), js_text(quick)), 'the second quick amount')
                raises = len(self.sent('Button'))
                self.press('r')
                page.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % raises, 'the key R')
                self.assertEqual((self.sent('Button')[-1]['Button'], self.sent('Button')[-1]['Amount']), (turn['Button3'], quick))
            else:
                answered = len(self.sent('Button'))
                self.press('c')
                page.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % answered,
                          'the key C')
        with self.my_turn():
            folds = len(self.sent('Button'))
            self.press('f')
            page.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % folds, 'the key F')
            self.assertEqual(self.sent('Button')[-1]['Button'], 'Fold')
        self.check_layouts(TABLE, 'hand')

        # Everybody leaves: the chips go back and the money adds up to nothing, as it began.
        page.click(self.window(TABLE) + ' [data-action=leave]')
        said = type(self).stop_bots()
        deadline = time.time() + WAIT
        while True:
            players, house, total = self.money()
            if house.get('RingAccount') == 0:
                break
            if time.time() > deadline:
                self.fail('the ring account holds %s; the bots said:\n%s\nthe server:\n%s' % (
                    house.get('RingAccount'), ''.join(said), ''.join(self.server.lines()[-60:])))
            time.sleep(0.2)
        self.assertEqual(total, 0, 'money is conserved')
        self.assertGreaterEqual(len(players), 10, 'the player and the bots made their accounts')
        self.assertEqual(page.errors(), [], 'no script or console error')

    def snapped_amounts(self, turn):
        """The slider and its arrow keys move by big blinds; a typed amount goes on the table's chips;
        the Raise button's caption is never cut."""
        page = self.page
        if turn.get('Button3') not in ('Raise', 'Bet') or self.table(TABLE)['bounds']['fixed']:
            return
        bounds = self.table(TABLE)['bounds']
        self.assertEqual(bounds['unit'], 2, 'the slider\'s step is the big blind')
        self.assertEqual(bounds['step'], 1, 'the smallest chip is 1')
        window = self.window(TABLE)
        slider = page.driver.find_element(By.CSS_SELECTOR, window + ' .ch-bet-slider')
        slider.send_keys(Keys.ARROW_RIGHT * 2)
        shown = decimal.Decimal(page.js("return %s.value;" % self.q(window + ' .ch-bet-input')))
        low = decimal.Decimal(str(bounds['min']))
        self.assertEqual(shown, min(decimal.Decimal(str(bounds['max'])), (low // 2 + 2) * 2), 'two big blinds above the minimum, on whole big blinds')
        name = turn['Button3']
        typed = min(decimal.Decimal(str(bounds['max'])), low + 9) - decimal.Decimal('0.3')
        # As a player types over the amount shown (the field shows the amount again when left).
        field = page.driver.find_element(By.CSS_SELECTOR, window + ' .ch-bet-input')
        field.send_keys(Keys.CONTROL, 'a')
        field.send_keys(str(typed))
        before = page.js("return [%s.value, cardhall.test.tables()[%s].amount];" % (self.q(window + ' .ch-bet-input'), js_text('R' + TABLE)))
        page.js("%s.blur();" % self.q(window + ' .ch-bet-input'))
        rounded = typed.quantize(decimal.Decimal('1'), rounding=decimal.ROUND_HALF_UP)
        self.assertEqual(page.js("return %s.value;" % self.q(window + ' .ch-bet-input')), str(rounded),
                         'rounded to the chip (typed %s, before the blur %s, bounds %s)' % (typed, before, bounds))
        button = page.js("var b = %s; return {text: b.textContent, cut: b.scrollWidth > b.clientWidth || b.scrollHeight > b.clientHeight};"
                         % self.q(window + ' .ch-action-button[data-name=%s]' % name))
        self.assertFalse(button['cut'], 'the caption fits: %s' % button)
        self.assertIn('{:,}'.format(int(rounded)), button['text'])


def main():
    client_page_test.browser_test_main(sys.modules[__name__], cb)


if __name__ == '__main__':
    main()
