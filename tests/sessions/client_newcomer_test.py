#!/usr/bin/env python3
"""A newcomer's first sit-and-go and the phone pages, in headless Chromium against the real server
started in a new machine root as tools/run starts it (it fills its own room):

  client_newcomer_test.py --binary build/release/cardhall --out build/release

A new account made in the page registers for the room's sit-and-go and tools/ringbots --server
--tourneys 1 fills it. The table opens by itself with the player sitting out, as every player of a
tournament begins (the game clock is held from the table's sit-out on, so the start's countdown
waits while the test looks): at 1280x800, 844x390 and 390x844 the prompt above the Ready button
says so, on the screen and over nothing, and before the first deal the strip shows the first level,
its blinds and that the first hand is coming. Ready takes the prompt away; the first hand brings the
level's clock. Back in the lobby with the run playing, the tournament's card is whole at the three
sizes: its texts inside it and apart, its players in whole rows (a longer list scrolls), and the
side's other cards not crushed under it. Then drawn tables of every size from 2 to 10 seats, every
seat with a bet, keep each bet clear of the total, the pots, the board, the seats and the other bets
at the three sizes (as far as a size has room: every table at 1280x800, up to 6 seats at 844x390,
up to 6 at 390x844), seated or watching, with short and long amounts. The money of the accounts and
the house adds up to nothing. Screenshots: newcomer_*.png in --out."""
import asyncio
import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser of those tests)
import client_page_test  # noqa: E402  (the test main)
import client_room_test  # noqa: E402  (a phone's rules, and what may lie over a seat)
import client_tourney_test  # noqa: E402  (tools/ringbots as a module)

ARGS = None
ROOM = client_page_test.cardhall_room
RINGBOTS = client_tourney_test.RINGBOTS
RINGBOTS_PATH = os.path.join(cb.SOURCE, 'tools', 'ringbots')
WAIT = 90
RUN_WAIT = 300  # the bots' accounts, registrations and the start on a loaded machine; each wait ends when its state comes
SNG = "Sit-and-Go 6-Max"
TABLE = SNG + ' - Table 1'
PLAYER = ('newcomer', 'newcomer-pw')
SIZES = ((1280, 800), (844, 390), (390, 844))
PHONES = SIZES[1:]
PROMPT = 'You are sitting out: press Ready to play'
# Three game seconds a real one: the start's 30-second countdown takes ten, time enough for the
# lurker to hold the clock as the start sits the players out (it answers within milliseconds), and
# the first hand follows soon after the test lets the clock go on.
SPEED = 3
# The most seats a table of each size lays out with every bet clear of everything.
BET_SEATS = {(1280, 800): 10, (844, 390): 6, (390, 844): 6}


def layout_of(width, height):
    return 'tall' if width < height else 'short' if height < 480 else 'desk'


class SitOutHolder(RINGBOTS.Client):
    """A lurker at the sit-and-go's first table, opened before the start, that holds the game clock
    the moment the table's start sits its players out (the first "ActionChips" of the run: the sweep
    that sends each player his Ready button), on an event loop of its own. The start's countdown then
    waits for the test, which lets the clock go on with server.release()."""

    def __init__(self, server):
        super().__init__(server.ws_url(), server.origin(), RINGBOTS.Stats())
        self.server = server
        self.opened = threading.Event()
        self.held = threading.Event()
        self.error = None
        self.loop = asyncio.new_event_loop()
        self.stopping = None
        self.thread = threading.Thread(target=self.loop.run_until_complete, args=(self.run(),), daemon=True)

    async def run(self):
        self.stopping = asyncio.Event()
        try:
            await self.open()
            asked = 0
            while not self.stopping.is_set() and not self.held.is_set():
                if not self.opened.is_set() and self.loop.time() - asked > 1:
                    asked = self.loop.time()
                    await self.send('OpenTable', Table=TABLE, Type='T', Password='')
                try:
                    packet = await self.recv(0.5)
                except asyncio.TimeoutError:
                    continue
                command = packet.get('Command')
                if command == 'OpenTable' and packet.get('Table') == TABLE:
                    self.opened.set()
                elif command == 'ActionChips' and packet.get('Table') == TABLE:
                    self.server.hold()
                    self.held.set()
                else:
                    await self.on_packet(packet)
        except Exception as e:  # noqa: BLE001 - told to the test, which waits on the events
            self.error = e
        finally:
            await self.close()

    def stop(self):
        while self.stopping is None and self.thread.is_alive():
            time.sleep(0.05)
        if self.stopping is not None:
            self.loop.call_soon_threadsafe(self.stopping.set)
        self.thread.join(30)


# The prompt and the level of the table window `arguments[0]`: their texts, whether each shows whole
# on the screen and on top where it is drawn, the Ready button's place, and every visible control or
# text of the window that the prompt lies over.
SEAT_STATE = """
var win = document.querySelector('.ch-table-window[data-table="' + arguments[0] + '"]');
function shown(e) {
  if (!e) return false;
  for (var n = e; n && n !== document.body; n = n.parentElement) {
    var st = getComputedStyle(n);
    if (st.display === 'none' || st.visibility === 'hidden') return false;
  }
  var r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0;
}
function whole(e) {
  if (!shown(e)) return false;
  var r = e.getBoundingClientRect(), w = win.getBoundingClientRect();
  if (r.left < Math.max(0, w.left) - 1 || r.top < Math.max(0, w.top) - 1 || r.right > Math.min(innerWidth, w.right) + 1 ||
      r.bottom > Math.min(innerHeight, w.bottom) + 1) return false;
  var top = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return !!top && (top === e || e.contains(top));
}
function text(css) { var e = win.querySelector(css); return shown(e) ? e.textContent : ''; }
var prompt = win.querySelector('.ch-sitout-prompt'), ready = win.querySelector('.ch-action-button[data-name=Ready]');
var out = {prompt: text('.ch-sitout-prompt'), promptWhole: whole(prompt), ready: whole(ready), above: false, under: [],
           level: text('.ch-trny-level'), stakes: text('.ch-trny-stakes'), coming: text('.ch-trny-coming'),
           levelWhole: ['.ch-trny-level', '.ch-trny-stakes', '.ch-trny-coming'].every(function (css) {
             var e = win.querySelector(css); return !shown(e) || whole(e); })};
if (shown(prompt) && shown(ready)) {
  var p = prompt.getBoundingClientRect(), b = ready.getBoundingClientRect();
  out.above = p.bottom <= b.top + 1 && Math.min(p.right, b.right) - Math.max(p.left, b.left) > b.width / 2;
  win.querySelectorAll('button, input, label, .ch-seat, .ch-table-message, .ch-hand-helper, .ch-trny-strip > *').forEach(function (e) {
    if (e === prompt || e.contains(prompt) || prompt.contains(e) || !shown(e)) return;
    var r = e.getBoundingClientRect();
    if (Math.min(p.right, r.right) - Math.max(p.left, r.left) > 1 && Math.min(p.bottom, r.bottom) - Math.max(p.top, r.top) > 1)
      out.under.push(e.className || e.tagName);
  });
}
return out;
"""

# The lobby's side column with the tournament's card selected: what is wrong with it (a text of the
# card cut by the card, the list or its own box, or over another text; the card off the screen; a
# card of the side crushed so that its title does not show whole, or over another card), and the
# players' rows the card shows whole out of all it lists.
SIDE_WHOLE = """
var card = document.getElementById('trny_card'), side = card.parentElement, list = document.getElementById('trny_card_players');
function shown(e) {
  for (var n = e; n && n !== document.body; n = n.parentElement) {
    var st = getComputedStyle(n);
    if (st.display === 'none' || st.visibility === 'hidden') return false;
  }
  var r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0;
}
function inside(r, c) { return r.top >= c.top - 0.5 && r.bottom <= c.bottom + 0.5 && r.left >= c.left - 0.5 && r.right <= c.right + 0.5; }
function cross(a, b) { return Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1; }
var problems = [];
if (!shown(card)) return {problems: ['the card does not show'], rows: 0, listed: 0};
var box = card.getBoundingClientRect(), listBox = list.getBoundingClientRect();
if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) problems.push('the card leaves the screen');
var texts = Array.prototype.filter.call(card.querySelectorAll('*'), function (e) {
  return shown(e) && Array.prototype.some.call(e.childNodes, function (n) { return n.nodeType === 3 && n.textContent.trim(); });
});
texts.forEach(function (e, i) {
  var r = e.getBoundingClientRect(), name = JSON.stringify(e.textContent.trim());
  var away = list.contains(e) && (r.bottom <= listBox.top + 0.5 || r.top >= listBox.bottom - 0.5);
  if (away) return;  // a row scrolled out of the list
  if (!inside(r, box)) problems.push(name + ' cut by the card');
  if (list.contains(e) && !inside(r, listBox)) problems.push(name + ' cut by the list');
  if (getComputedStyle(e).overflow !== 'visible' && (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1))
    problems.push(name + ' cut in its own box');
  texts.slice(i + 1).forEach(function (o) {
    if (!e.contains(o) && !o.contains(e) && cross(r, o.getBoundingClientRect())) problems.push(name + ' over ' + JSON.stringify(o.textContent.trim()));
  });
});
var scrolls = /(auto|scroll)/.test(getComputedStyle(list).overflowY);
if (list.scrollHeight > list.clientHeight + 1 && !scrolls) problems.push('the list is cut and does not scroll');
var cards = Array.prototype.filter.call(side.children, shown);
cards.forEach(function (c, i) {
  var title = c.querySelector('.ch-card-title'), r = c.getBoundingClientRect();
  if (title && !inside(title.getBoundingClientRect(), r)) problems.push((c.id || c.className) + ' crushed: its title does not show whole');
  if (!inside(r, side.getBoundingClientRect())) problems.push((c.id || c.className) + ' leaves the side');
  cards.slice(i + 1).forEach(function (o) { if (cross(r, o.getBoundingClientRect())) problems.push((c.id || c.className) + ' over ' + (o.id || o.className)); });
});
var rows = Array.prototype.filter.call(list.children, function (row) { return inside(row.getBoundingClientRect(), listBox); });
return {problems: problems, rows: rows.length, listed: list.children.length};
"""

# A drawn table of arguments[1] seats under the name arguments[0], every seat with a bet of
# arguments[3] and hidden cards, the page's player at seat 1 when arguments[2]; the board's flop,
# a pot and the total. What covers what: a bet over the total, a pot, a card of the board, a seat, another
# bet, or off the stage; and what the room's test finds over a seat.
BETS_AT_EVERY_SEAT = """
var name = arguments[0], n = arguments[1], seated = arguments[2], amount = arguments[3];
var names = [], chips = [], bets = [], hidden = [];
for (var i = 0; i < n; i++) {
  names.push(i === 0 && seated ? cardhall.test.player() : 'player' + (i + 1));
  chips.push(5000); bets.push(amount); hidden.push(53);
}
if (!cardhall.test.tables()['R' + name]) {
  cardhall.receive(JSON.stringify({Command: 'OpenTable', Table: name, Type: 'R', Game: 'holdem', Limit: 'no', Mix: '', Graphic: '',
    OnColor: '', OffColor: '', Beep: 'No', SnG: 'No', Straddle: 'No', Primary: 'Yes', CanResign: 'No', OnBreak: 'No', RebuyFee: 0,
    MinChip: 1}));
}
cardhall.receive(JSON.stringify({Command: 'Table', Table: name, Type: 'R', Seats: n, Dealer: 1, Player: names, Chips: chips, Bet: bets,
  Card1: hidden, Card2: hidden, Total: amount * n + 300, Pot: [300, 0, 0, 0, 0, 0, 0, 0, 0], Board: [1, 2, 3, 0, 0]}));
var win = document.querySelector('.ch-table-window[data-table="' + name + '"]');
function box(e) { return e.getBoundingClientRect(); }
function cross(a, b) { return Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1; }
var out = [], stage = box(win.querySelector('.ch-table-stage'));
var placed = Array.prototype.filter.call(win.querySelectorAll('.ch-bet'), function (b) { return b.style.display !== 'none'; });
if (placed.length !== n) out.push(placed.length + ' bets drawn');
var others = [['the total', win.querySelectorAll('.ch-pot')], ['a pot', win.querySelectorAll('.ch-pot-stack')],
              ['the board', win.querySelectorAll('.ch-board .ch-playcard')], ['a seat', win.querySelectorAll('.ch-seat')]];
placed.forEach(function (b, i) {
  var r = box(b), seat = 'bet ' + b.getAttribute('data-seat');
  others.forEach(function (o) {
    if (Array.prototype.some.call(o[1], function (e) { return cross(r, box(e)); })) out.push(seat + ' over ' + o[0]);
  });
  placed.slice(i + 1).forEach(function (o) { if (cross(r, box(o))) out.push(seat + ' over bet ' + o.getAttribute('data-seat')); });
  if (r.left < stage.left - 1 || r.right > stage.right + 1 || r.top < stage.top - 1 || r.bottom > stage.bottom + 1) out.push(seat + ' off the stage');
});
return out;
"""


class ClientNewcomer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.server, cls.page = client_room_test.first_run_room('cardhall-newcomer-', ARGS.binary, SPEED, 'newcomer page')
        cls.bots = None
        cls.bots_log = os.path.join(cls.root, 'ringbots.log')
        cls.holder = None

    @classmethod
    def tearDownClass(cls):
        cb.close_room(cls.server, cls.root, cls.stop_bots, cls.page.quit)

    @classmethod
    def stop_bots(cls):
        """Ctrl-C for tools/ringbots; the holder goes and lets the game clock run."""
        if cls.holder:
            cls.holder.stop()
            if cls.holder.held.is_set() and cls.server.holds:
                cls.server.release()
            cls.holder = None
        if cls.bots and cls.bots.poll() is None:
            cls.bots.send_signal(signal.SIGINT)
            try:
                cls.bots.wait(WAIT)
            except subprocess.TimeoutExpired:
                cls.bots.kill()
                cls.bots.wait()

    # ------------------------------------------------------------------ helpers
    def bots_said(self):
        try:
            with open(self.bots_log, errors='replace') as f:
                return f.read()[-4000:]
        except OSError:
            return ''

    def money(self):
        players, house = ROOM.stored_money(self.server.data)
        return sum(players.values()) + sum(house.values())

    def log_in_newcomer(self):
        """The newcomer's page, logged in: his account made through the page the first time."""
        page = self.page
        if page.js("return !!(window.cardhall && cardhall.test.player());"):
            return
        page.open(self.server.url())
        page.size(1280, 800)
        page.player = PLAYER[0]
        if os.path.exists(os.path.join(self.server.data, 'Accounts.db')) and PLAYER[0] in ROOM.stored_money(self.server.data)[0]:
            page.log_in(*PLAYER)
            page.close_messages()
            return
        page.click('#login_button')
        login = page.dialog('login')
        page.wait("return document.querySelector('%s [data-button=create]');" % login, 'the login dialog')
        page.click(login + ' [data-button=create]')
        new = page.dialog('newaccount')
        page.wait("return document.querySelector('%s input[name=player]');" % new, 'the account dialog')
        for field, value in (('player', PLAYER[0]), ('password', PLAYER[1]), ('confirm', PLAYER[1]),
                             ('email', PLAYER[0] + '@example.test')):
            page.type('%s input[name=%s]' % (new, field), value)
        page.click(new + ' [data-button=save]')
        page.wait("return cardhall.test.player() === %s;" % json.dumps(PLAYER[0]), 'the login of the new account')
        page.wait("return !!document.querySelector('#dialog_layer [data-dialog^=message]');", 'the new account\'s message')
        page.close_messages()
        page.wait("return document.getElementById('player_balance').textContent === '1,000';", 'the play chips')

    def window(self, name):
        return '.ch-table-window[data-table=%s]' % json.dumps(name)

    def sized(self, width, height, what):
        """The page at the size, once the lobby and the shown table window have laid out for it."""
        page = self.page
        page.size(width, height)
        kind = layout_of(width, height)
        page.wait("var w = document.querySelector('.ch-table-window[style*=\"block\"]');"
                  " return document.getElementById('lobby').getAttribute('data-layout') === %s && (!w || w.getAttribute('data-layout') === %s);"
                  % (json.dumps(kind), json.dumps(kind)), '%s: the layout of %dx%d' % (what, width, height))

    def seat_state(self):
        return self.page.js(SEAT_STATE, TABLE)

    def check_table(self, label, sitting_out, before_deal):
        """The sit-and-go's table at every size: the prompt while he sits out (whole, over nothing,
        above the Ready button), the level before the first deal, nothing over a seat, a phone's rules."""
        page = self.page
        for width, height in SIZES:
            self.sized(width, height, label)
            page.shot('newcomer_%s_%dx%d.png' % (label, width, height))
            state = self.seat_state()
            where = '%s at %dx%d: %s' % (label, width, height, state)
            if sitting_out:
                self.assertEqual(state['prompt'], PROMPT, where)
                self.assertTrue(state['promptWhole'] and state['ready'], 'the prompt and Ready on the screen, on top: ' + where)
                self.assertTrue(state['above'], 'the prompt above the Ready button: ' + where)
                self.assertEqual(state['under'], [], 'the prompt over nothing: ' + where)
            else:
                self.assertEqual(state['prompt'], '', where)
            if before_deal:
                self.assertEqual((state['level'], state['stakes'], state['coming']), ('Level 1', '10/20', 'First hand soon'), where)
                self.assertTrue(state['levelWhole'], 'the level whole on the screen: ' + where)
            self.assertEqual(page.js(client_room_test.OVERLAPS, TABLE), [], 'nothing over a seat: ' + where)
            rules = page.js(client_room_test.PHONE_RULES, TABLE)
            self.assertEqual(rules['crossed'], [], 'the controls apart: ' + where)
            if (width, height) in PHONES:
                self.assertEqual((rules['small'], rules['tiny']), ([], []), 'a phone\'s controls and texts: ' + where)
        page.size(1280, 800)

    # ------------------------------------------------------------------ the tests
    def test_1_the_first_sit_and_go_says_it_starts_sitting_out_and_shows_its_level_and_its_card(self):
        page = self.page
        self.log_in_newcomer()
        page.select_tourney('tournaments', SNG, 'the sit-and-go')
        d = page.open_register('the sit-and-go')
        page.click(d + ' [data-button=ok]')
        page.wait_registered()

        # The bots fill the sit-and-go once the lurker watches its first table.
        type(self).holder = SitOutHolder(self.server)
        self.holder.thread.start()
        self.assertTrue(self.holder.opened.wait(WAIT), 'the lurker could not open %s: %s' % (TABLE, self.holder.error))
        with open(self.bots_log, 'w') as log:
            type(self).bots = subprocess.Popen(['/usr/bin/python3', RINGBOTS_PATH, '--server', self.server.url(), '--tourneys', '1'],
                                               stdout=log, stderr=subprocess.STDOUT)
        if not self.holder.held.wait(RUN_WAIT):
            self.fail('the sit-and-go did not start (%s); the bots said:\n%s' % (self.holder.error, self.bots_said()))
        # The table opened by itself; he sits out, and his page offers Ready with the prompt.
        page.wait("var t = cardhall.test.tables()[%s]; return t && t.byServer && t.seated && t.state;" % json.dumps('T' + TABLE),
                  'the table opened by the server', WAIT)
        page.wait("return !!document.querySelector(%s);" % json.dumps(self.window(TABLE) + ' .ch-sitout-prompt'), 'the prompt')
        self.check_table('sitting_out', sitting_out=True, before_deal=True)

        # Ready: the prompt goes (the table takes the click while its countdown waits), the level stays.
        page.click(self.window(TABLE) + ' .ch-action-button[data-name=Ready]')
        page.wait("return !document.querySelector(%s);" % json.dumps(self.window(TABLE) + ' .ch-sitout-prompt'), 'the prompt gone')
        self.assertEqual(page.js("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).pop().Button;"), 'Ready')
        page.wait("var t = cardhall.test.tables()[%s]; return t.state.Seats[t.seated - 1].Away === '';" % json.dumps('T' + TABLE),
                  'back in at the table')
        self.check_table('ready', sitting_out=False, before_deal=True)

        # The countdown runs on; the first hand brings the level's clock, and the start's word goes.
        self.server.release()
        level = page.wait("var w = document.querySelector(%s), t = cardhall.test.tables()[%s];"
                          " return t.level && !w.querySelector('.ch-trny-coming').textContent && w.querySelector('.ch-trny-level').textContent;"
                          % (json.dumps(self.window(TABLE)), json.dumps('T' + TABLE)), 'the first hand\'s level', RUN_WAIT)
        self.assertRegex(level, r'^Level 1 - [0-5]:\d\d$')

        # The lobby, the run playing: the tournament's card whole at every size, its six players listed.
        with self.server.clock_held():
            page.click(self.window(TABLE) + ' .ch-table-lobby')
            page.wait("return cardhall.test.shownTable() === '';", 'the lobby')
            page.select_tourney('tournaments', SNG, 'the sit-and-go')
            page.wait("return document.getElementById('trny_card_status').textContent === 'Playing: 6/6' &&"
                      " document.querySelectorAll('#trny_card_players .ch-trny-rank').length === 6 &&"
                      " !!document.querySelector('#trny_card_tables .ch-trny-table');", 'the card of the run')
            for width, height in SIZES:
                self.sized(width, height, 'the lobby')
                page.shot('newcomer_lobby_%dx%d.png' % (width, height))
                side = page.js(SIDE_WHOLE)
                where = 'the lobby at %dx%d: %s' % (width, height, side)
                self.assertEqual(side['problems'], [], where)
                self.assertGreaterEqual(side['rows'], 3, 'three players at least in whole rows: ' + where)
                if (width, height) != (844, 390):
                    self.assertEqual(side['rows'], side['listed'], 'all six: ' + where)
                if (width, height) in PHONES:
                    rules = page.js(client_room_test.PHONE_RULES, None)
                    self.assertEqual(rules, {'small': [], 'tiny': [], 'crossed': []}, where)
            page.size(1280, 800)

        deadline = time.time() + WAIT
        while self.money() != 0:
            self.assertLess(time.time(), deadline, 'the accounts and the house add up to %s' % self.money())
            time.sleep(0.2)
        self.assertEqual(page.errors(), [], 'no script or console error')

    def test_2_bets_keep_clear_of_the_total_the_pots_the_seats_and_one_another(self):
        page = self.page
        self.log_in_newcomer()
        name = 'Bets at every seat'
        problems = []
        for width, height in SIZES:
            self.sized(width, height, 'the drawn table')
            for seats in range(2, BET_SEATS[(width, height)] + 1):
                for seated in (True, False):
                    for amount in (20, 1500, 123456):
                        found = page.js(BETS_AT_EVERY_SEAT, name, seats, seated, amount)
                        if not found:
                            found = page.js(client_room_test.OVERLAPS, name)
                        if found:
                            problems.append('%dx%d, %d seats, %s, bets of %d: %s' % (
                                width, height, seats, 'seated' if seated else 'watching', amount, '; '.join(found)))
                        if seats == 6 and seated and amount == 1500:
                            self.assertEqual(page.js("return document.querySelector(%s).getAttribute('data-layout');" % json.dumps(self.window(name))),
                                             layout_of(width, height))
                            page.shot('newcomer_bets_%dx%d.png' % (width, height))
        self.assertEqual(problems, [], '\n'.join(problems))
        page.size(1280, 800)
        page.click(self.window(name) + ' .ch-table-close')
        page.wait("return !cardhall.test.tables()[%s];" % json.dumps('R' + name), 'the window closed')
        self.assertEqual(page.errors(), [], 'no script or console error')


def main():
    client_page_test.browser_test_main(sys.modules[__name__], cb)


if __name__ == '__main__':
    main()
