#!/usr/bin/env python3
"""Two players play hands through the table window in two headless Chromium pages, with a third
player (a bot on the player WebSocket), against the real server binary.

  client_hand_test.py --binary build/asan/cardhall --out build/asan [--part K/N]

Both pages log in through the page, open the same No Limit Hold'em table from the lobby, take a seat
and buy in through the dialog; the bot logs in, sits and buys in over the player protocol and answers
its turns with seeded random legal actions (CARDHALL_HAND_SEED picks another seed). Twenty hands are
played with the pages' action buttons only: raises through the slider (moved with the keyboard) and
through the amount field (the typed amount kept when the turn's buttons come again at its warning), calls, checks and folds, a pre-action box and the Show button; a page's
socket drops in the middle of its turn and the page gets the same cards, buttons and turn clock back.
After every hand the stacks on both screens equal the table's own "Table" packet and the house's
ring account holds exactly the chips at the table; in the end the stored balances plus the house's
accounts (the rake among them) are what they were. Screenshots of a hand in progress and of a
showdown at 1280x800 and 960x540 go to --out (table_hand_*.png).

With --part K/N the test plays only the K-th of N equal runs of the hands, in a room of its own, so
that the parts run side by side (CTest runs two); the checks of what a run's hands hold (the typed
raises, the dropped socket, the ticked box, the uncontested pot) go with the part that plays them,
the screenshots with the first part."""
import argparse
import asyncio
import decimal
import json
import os
import random
import sys
import threading
import time
import traceback
import unittest

from selenium.common.exceptions import ElementNotInteractableException, NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser and the accounts of those tests)
import client_page_test  # noqa: E402  (the server fixture)
import client_table_test as ct  # noqa: E402  (the games and the stored money)

ARGS = None
WAIT = 60  # a hand under the sanitizer on a loaded machine takes its time; each wait ends when its condition holds
HAND_WAIT = 300  # one whole hand, however slow the machine
TABLE = 'Three Way'
PLAYERS = (('hana_h', 'hana-password', '1000'), ('ivo_h', 'ivo-password', '1000'))
PAGE_SEATS = (1, 4)
BOT = ('bo_bot', 'bo-password', '1000')
BOT_SEAT = 6
BUY_IN = decimal.Decimal('200')
SEED = int(os.environ.get('CARDHALL_HAND_SEED', '27'))
# The turn's clock shows from the turn's start and the warning (with the time bank: the turn's buttons
# come again) forty game seconds into a turn, so that a test can drop a page's socket while its clock
# runs and type an amount before the warning. The test holds the game clock while it answers a page's
# turn (and while it takes the showdown's screenshots), so no turn times out behind a slow machine.
GAMES = {TABLE: {'GameID': TABLE, 'AutoStart': 'Yes', 'Seats': '6', 'GameType': 'No Limit Hold\'em', 'SmallBlind': '1',
                 'BigBlind': '2', 'BuyInMin': '40', 'BuyInMax': '200', 'BuyInDef': '100', 'TurnClock': '120',
                 'TurnWarning': '80', 'RakePercent': '5', 'RakeCap': '2'}}
# The showdown stays on the table a few seconds, long enough for the screenshots.
SETTINGS = {'ShowdownSeconds': '15'}
# What the pages do in each hand (the bot plays its own seeded game throughout): 'slider' and 'typed'
# raise once (typed: the other page and the bot fold to it), 'preaction' answers a turn from a ticked
# box, 'reconnect' drops a socket in the middle of a turn; otherwise they check and call.
PLANS = ('slider', 'call', 'typed', 'preaction', 'reconnect', 'call', 'slider', 'preaction', 'call', 'typed',
         'call', 'preaction', 'slider', 'call', 'call', 'slider', 'call', 'preaction', 'call', 'call')
PART = (1, 1)  # --part K/N: the K-th of N runs of PLANS


def part_plans():
    """The plans of this part's hands."""
    k, n = PART
    return PLANS[(k - 1) * len(PLANS) // n:k * len(PLANS) // n]

# Records what the page sends, every Table packet it receives, the hands dealt (Deal) and the clocks
# (TimeLeft).
RECORD = ct.RECORD_SENT + """
window.__tables = [];
window.__hands = [];
window.__clocks = [];
document.addEventListener('DOMContentLoaded', function () {
  var wrap = setInterval(function () {
    if (!window.cardhall || !cardhall.handlers || !cardhall.handlers.Table) return;
    clearInterval(wrap);
    var table = cardhall.handlers.Table, deal = cardhall.handlers.Deal, award = cardhall.handlers.PotAward;
    window.__awarded = 0;
    // The stacks on the screen just before and just after each Table packet is drawn.
    var stacks = function () {
      return Array.prototype.map.call(document.querySelectorAll('.ch-table-window .ch-seat:not(.ch-seat-empty)'), function (s) {
        return [Number(s.getAttribute('data-seat')), s.querySelector('.ch-seat-chips').textContent];
      });
    };
    cardhall.handlers.Table = function (p) {
      p.__hand = window.__hands.length;
      p.__awarded = window.__awarded === window.__hands.length;
      p.__before = stacks();
      window.__tables.push(p);
      var r = table(p);
      p.__after = stacks();
      return r;
    };
    cardhall.handlers.Deal = function (p) { window.__hands.push(p.Seats); return deal(p); };
    // What the page leaves on the table after each award (the last award of a hand empties it).
    window.__left = {};
    cardhall.handlers.PotAward = function (p) {
      window.__awarded = window.__hands.length;
      var r = award(p), t = cardhall.test.tables()['R' + p.Table];
      window.__left[window.__hands.length] = t && t.state ? t.state.Total : null;
      return r;
    };
    var buttons = cardhall.handlers.Buttons;
    window.__buttons = 0;
    window.__turns = [];
    cardhall.handlers.Buttons = function (p) { window.__buttons++; window.__turns.push(p); return buttons(p); };
    var clock = cardhall.handlers.TimeLeft;
    cardhall.handlers.TimeLeft = function (p) { window.__clocks.push([Number(p.Seat), Number(p.Time)]); return clock(p); };
  }, 5);
});
"""


HAND_OVER = """function (count) {
  var tables = window.__tables;
  for (var i = 0; i < tables.length; i++) {
    var p = tables[i];
    var idle = Number(p.Total) === 0 && (p.Card1 || []).every(function (c) { return Number(c) === 0; })
      && (p.Bet || []).every(function (b) { return Number(b) === 0; });
    if (p.__hand === count && p.__awarded && idle) return p;
  }
  return null;
}"""


def plain(amount):
    """A money amount as the client writes it into a packet: digits, a point only with a fraction."""
    text = format(decimal.Decimal(amount).normalize(), 'f')
    return text


class Bot:
    """The third player: a client of the player protocol in a thread of its own (python3-websockets).
    It logs in with the salted hash, opens the table, asks for its seat, buys in when invited, and
    answers every turn with a random legal action from its own seeded generator. Its raises stay
    small and come at most once in a betting round, so that nobody goes broke within the test.
    While `passive` is set it folds to any bet and checks otherwise. It holds the game clock while a
    page's player has the turn, from the turn's clock packet to the one that ends it: the test
    answers the pages' turns, and however long a loaded machine keeps it from looking, no turn runs
    out (nor comes to its warning) behind it."""

    def __init__(self, server, seed):
        self.server = server
        self.players = []  # the table's players by seat
        self.holding = False  # the clock held for a page's turn
        self.url = 'ws://127.0.0.1:%d/' % server.ws
        self.origin = 'http://127.0.0.1:%d' % server.http
        self.name, self.password = BOT[0], BOT[1]
        self.random = random.Random(seed)
        self.passive = False
        self.id = ''
        self.pnum = 0
        self.ws = None
        self.error = None
        self.seated = threading.Event()
        self.left = threading.Event()
        self.answers = []  # (button, amount) of every turn answered
        self.dealt = 0  # hands dealt with the bot's seat in
        self.messages = []  # refusals and notices ("Message"), for the failure text
        self.raised = False  # in the current betting round
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self._run, name='bot', daemon=True)
        self.thread.start()

    def _run(self):
        asyncio.set_event_loop(self.loop)
        try:
            self.loop.run_until_complete(self._main())
        except Exception:  # noqa: BLE001 - reported to the test by check()
            self.error = traceback.format_exc()

    async def _main(self):
        import websockets
        async with websockets.connect(self.url, origin=self.origin, open_timeout=WAIT, ping_interval=None,
                                      max_size=None) as ws:
            self.ws = ws
            await self._send('Session', PC='B0B0B0B0', Version='7.33', Language=0, SitePassword='')
            try:
                async for text in ws:
                    await self._receive(json.loads(text))
            except websockets.exceptions.ConnectionClosed:
                pass
        if not self.left.is_set() and self.error is None:
            self.error = 'the server closed the bot\'s connection'

    async def _send(self, response, **fields):
        self.pnum += 1
        await self.ws.send(json.dumps(dict(fields, Response=response, ID=self.id, PNum=self.pnum)))

    async def _receive(self, p):
        command = p.get('Command')
        if command == 'Session':
            self.id = p['ID']
            await self._send('LoginRequest', Player=self.name)
        elif command == 'LoginSalt':
            salt = '%08X' % self.random.getrandbits(32)
            room = client_page_test.cardhall_room
            await self._send('Login', Player=self.name, Hash=room.login_hash(self.password, p['Salt']),
                             NextHash=room.stored_hash(self.password, salt), ValCode='')
        elif command == 'Login':
            if p.get('Status') != 'Ok':
                raise RuntimeError('the bot\'s login failed: %s' % p)
            await self._send('OpenTable', Table=TABLE, Type='R', Password='')
            await self._send('RequestSeat', Table=TABLE, Type='R', Password='', Seat=str(BOT_SEAT))
        elif command == 'Ping':
            if p.get('Pong') == 'Yes':
                await self._send('Pong')
        elif command == 'Message':
            self.messages.append(p)
        elif p.get('Table') != TABLE:
            return
        elif command == 'Invite':
            await self._send('RSVP', Table=TABLE, Type='R', BuyIn=plain(BUY_IN), AutoRebuy='No')
        elif command == 'Table':
            if isinstance(p.get('Player'), list):
                self.players = p['Player']
            if self.name in (p.get('Player') or []):
                self.seated.set()
        elif command == 'TimeLeft':
            self.hold_for(p)
        elif command == 'Deal':
            self.raised = False
            if str(BOT_SEAT % 10) in str(p.get('Seats', '')):
                self.dealt += 1
        elif command in ('Flop', 'Turn', 'River'):
            self.raised = False
        elif command == 'Buttons':
            answer = self.choose(p)
            if answer:
                self.answers.append(answer)
                await self._send('Button', Table=TABLE, Type='R', Button=answer[0], Amount=answer[1])

    def hold_for(self, p):
        """A turn's clock packet: held while a page's player has the turn, running again after it."""
        seat = int(p.get('Seat') or 0)
        whose = self.players[seat - 1] if 0 < seat <= len(self.players) else ''
        turn = int(p.get('Time') or 0) > 0 and whose in [name for name, _, _ in PLAYERS]
        if turn and not self.holding:
            self.holding = True
            self.server.hold()
        elif not turn and self.holding:
            self.holding = False
            self.server.release()

    def choose(self, b):
        """A legal answer to a Buttons packet, as (button, amount)."""
        names = [str(b.get('Button%d' % i, '')) for i in range(1, 5)]
        roll = self.random.random()
        if names[1] == 'Ready':
            return ('Ready', '0')
        if names[0] == 'Once' and names[2] == 'Twice':
            return ('Twice' if roll < 0.5 else 'Once', '0')
        if names[0] == 'Muck' and names[2] == 'Show':
            return ('Show' if roll < 0.5 else 'Muck', '0')
        if names[0] != 'Fold':
            return None
        call = decimal.Decimal(str(b.get('Call', 0)))
        if self.passive:
            return ('Fold', '0') if call > 0 else (names[1], '0')
        if names[2] in ('Bet', 'Raise') and not self.raised and roll < 0.25:
            self.raised = True
            low, high = decimal.Decimal(str(b['MinRaise'])), decimal.Decimal(str(b['MaxRaise']))
            step = decimal.Decimal(str(b.get('Multiple') or 1))
            return (names[2], plain(min(high, low + step * self.random.randint(0, 2))))
        if call > 0 and roll > 0.92:
            return ('Fold', '0')
        return (names[1], '0')

    def do(self, response, **fields):
        """Sends a packet from the test's thread."""
        asyncio.run_coroutine_threadsafe(self._send(response, **fields), self.loop).result(WAIT)

    def check(self):
        if self.error:
            raise AssertionError('the bot failed: %s (messages %s)' % (self.error, self.messages))

    def stop(self):
        self.left.set()
        if self.ws is not None and self.thread.is_alive():
            try:
                asyncio.run_coroutine_threadsafe(self.ws.close(), self.loop).result(WAIT)
            except Exception:  # noqa: BLE001 - the connection may be gone already
                pass
        self.thread.join(WAIT)
        if not self.thread.is_alive():
            self.loop.close()
        if self.holding:
            self.holding = False
            self.server.release()


class ClientHand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.server = cb.open_room('cardhall-hand-', SETTINGS, PLAYERS + (BOT,), GAMES, ct.add_games)
        cls.data = cls.server.data
        cls.pages = [cb.Browser('hand browser 1'), cb.Browser('hand browser 2')]
        cls.bot = None

    @classmethod
    def tearDownClass(cls):
        cb.close_room(cls.server, cls.root, *([cls.bot.stop] if cls.bot else []), *[page.quit for page in cls.pages])

    # ------------------------------------------------------------------ helpers
    def click(self, page, css):
        """A click on an element that the page may be drawing anew (the lobby's rows, the seats)."""
        deadline = time.time() + WAIT
        while True:
            try:
                page.click(css)
                return
            except StaleElementReferenceException:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)

    def money(self):
        """Accounts.db's players and house accounts, and their total."""
        players, house = ct.stored_money(self.data)
        return players, house, sum(players.values()) + sum(house.values())

    def window(self):
        return '.ch-table-window[data-table="%s"]' % TABLE

    def enter(self, page, name, password, seat):
        page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORD})
        page.open(self.server.url())
        page.size(1280, 800)
        page.log_in(name, password)
        page.wait("return document.querySelector('#games_body tr[data-id=\"%s\"]');" % TABLE, 'the table in the lobby')
        self.click(page, '#games_body tr[data-id="%s"]' % TABLE)
        page.click('#observe_button')
        page.wait("var t = cardhall.test.tables()['R%s']; return t && t.state;" % TABLE, 'the table window')
        # The seat is kept for the buy-in dialog for the table's invite seconds (game time).
        with self.server.clock_held():
            self.click(page, '%s .ch-seat[data-seat="%d"]' % (self.window(), seat))
            d = page.dialog('buyin')
            page.wait("return document.querySelector('%s input[name=amount]');" % d, 'the buy-in dialog')
            page.type(d + ' input[name=amount]', plain(BUY_IN))
            page.click(d + ' [data-button=ok]')
            page.wait("return cardhall.test.tables()['R%s'].seated === %d;" % (TABLE, seat), 'the seat of ' + name)

    def to_act(self, deadline, number):
        """The page whose player has the buttons of hand `number` now, with them; None when the hand is
        over or no page has a turn before the deadline."""
        while True:
            if self.hand_over(self.pages[0], number):
                return None
            for page in self.pages:
                buttons = page.js("var t = cardhall.test.tables()['R%s']; return t && t.buttons;" % TABLE)
                if not buttons:
                    continue
                if buttons.get('Button1') == 'Fold':
                    if self.pending and self.pending[0] is page and not self.settle_pending():
                        self.assertNotEqual(page.js("return window.__hands.length;"), self.pending[2],
                                            '%s: the ticked box did not answer the turn: sent %s, turns %s' % (
                                                page.name, self.sent_buttons(page)[-3:],
                                                page.js("return window.__turns.slice(-3);")))
                    return page, buttons
                if buttons.get('Button1') == 'Muck' and buttons.get('Button3') == 'Show':
                    # The winner of an uncontested pot shows his cards, if the offer (four game seconds) is
                    # still there: a later hand offers it again.
                    try:
                        self.press(page, 'Show', wait=False)
                        self.shown = True
                    except (NoSuchElementException, ElementNotInteractableException):
                        pass
                self.assertNotEqual(buttons.get('Button2'), 'Ready', '%s was sat out: a turn timed out' % page.name)
            self.bot.check()
            if time.time() > deadline:
                return None
            time.sleep(0.1)

    def settle_pending(self):
        """True when the page that ticked a pre-action box has answered a turn with it since."""
        if not self.pending:
            return False
        page, count, _ = self.pending
        sent = self.sent_buttons(page)
        if len(sent) <= count:
            return False
        self.assertIn(sent[count]['Button'], ('Call', 'Check'), 'the ticked box answered with its action')
        self.answered_ahead += 1
        self.pending = None
        return True

    def press(self, page, name, wait=True):
        css = '%s .ch-action-button[data-name="%s"]' % (self.window(), name)
        if wait:
            # The turn is read from the packets; a loaded machine can draw its buttons a moment later.
            page.wait('return !!document.querySelector(%s);' % json.dumps(css), 'the %s button' % name)
        self.click(page, css)

    def sent_buttons(self, page):
        return page.js("return window.__sent.filter(function (p) { return p.Response === 'Button'; });")

    def wait_sent(self, page, count, what):
        page.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % count, what)

    def hand_over(self, page, count):
        """The Table packet that closes hand `count` (after its pot award: no cards, no pots, no bets)."""
        return page.js("return (%s)(%d);" % (HAND_OVER, count))

    def own_faces(self, page):
        return page.js("""return Array.prototype.map.call(document.querySelectorAll('%s .ch-seat-mine .ch-seat-cards .ch-playcard'),
                          function (c) { return c.getAttribute('data-card'); }).filter(function (c) { return c !== 'back'; });"""
                       % self.window())

    def own_clock(self, page):
        """The number on the clock of the page's own seat, or None when none shows."""
        text = page.js("var c = document.querySelector('%s .ch-seat-mine .ch-seat-clock'); return c && c.textContent;"
                       % self.window())
        return int(text) if text else None

    def wait_ring(self, amount):
        """Accounts.db once the house's ring account holds `amount` (the writer stores in its own time)."""
        deadline = time.time() + WAIT
        while True:
            players, house, total = self.money()
            if house.get('RingAccount') == amount:
                return players, house, total
            if time.time() > deadline:
                self.fail('the ring account holds %s, not %s' % (house.get('RingAccount'), amount))
            time.sleep(0.2)

    def both_sizes(self, name, page):
        for width, height in ((1280, 800), (960, 540)):
            page.size(width, height)
            page.shot('table_hand_%s_%dx%d.png' % (name, width, height))
            self.assert_fits(page, width, height)
        page.size(1280, 800)

    def assert_fits(self, page, width, height):
        out = page.js("""
          var win = document.querySelector('%s').getBoundingClientRect(), out = [];
          document.querySelectorAll('%s .ch-seat, %s .ch-action-button, %s .ch-bet-controls, %s .ch-table-log').forEach(function (e) {
            var r = e.getBoundingClientRect();
            if (r.width && (r.left < win.left - 1 || r.right > win.right + 1 || r.top < win.top - 1 || r.bottom > win.bottom + 1))
              out.push(e.className);
          });
          var buttons = document.querySelector('%s .ch-action-area').getBoundingClientRect();
          var log = document.querySelector('%s .ch-table-log').getBoundingClientRect();
          if (log.right > buttons.left && document.querySelector('%s .ch-action-button')) out.push('log under the buttons');
          // The seats with their held cards and labels stay between the window's head and foot.
          var stage = document.querySelector('%s .ch-table-stage').getBoundingClientRect();
          document.querySelectorAll('%s .ch-seat, %s .ch-seat-cards, %s .ch-seat-action').forEach(function (e) {
            var r = e.getBoundingClientRect();
            if (r.width && (r.top < stage.top - 1 || r.bottom > stage.bottom + 1))
              out.push(e.className + ' ' + Math.round(r.top) + '..' + Math.round(r.bottom) + ' outside the stage');
          });
          return out;""" % ((self.window(),) * 12))
        self.assertEqual(out, [], 'the hand fits %dx%d' % (width, height))

    # ------------------------------------------------------------------ the test
    def test_two_players_and_a_bot_play_hands_through_the_buttons(self):
        for page in self.pages:
            page.errors()
        _, _, total_before = self.money()
        self.enter(self.pages[0], PLAYERS[0][0], PLAYERS[0][1], PAGE_SEATS[0])
        self.enter(self.pages[1], PLAYERS[1][0], PLAYERS[1][1], PAGE_SEATS[1])
        # The bot sits down while the pages' first hand may already run.
        plans = part_plans()
        first = PART[0] == 1  # the part that takes the screenshots
        seed = SEED + PART[0] - 1
        self.bot = type(self).bot = Bot(self.server, seed)
        if not self.bot.seated.wait(WAIT):
            self.bot.check()
            self.fail('the bot did not get its seat: %s' % self.bot.messages)

        self.raised = self.ticked = self.dropped = self.kept = self.warned_first = 0
        self.shown = False
        self.pending = None  # (page, buttons sent, hands dealt) while a ticked pre-action box waits for its turn
        self.answered_ahead = 0
        shots = {'hand': not first, 'showdown': not first}
        self.typed = []
        started, durations = time.time(), []
        # The part that takes the screenshots plays on (called hands, ten at most) until it has seen a
        # showdown of all three: ten dealt hands can end without one.
        number = 0
        while number < len(plans) or (not shots['showdown'] and number < len(plans) + 10):
            number += 1
            plan = plans[number - 1] if number <= len(plans) else 'call'
            self.bot.passive = plan == 'typed'
            begun = time.time()
            self.folder = None
            deadline = time.time() + HAND_WAIT
            while not self.hand_over(self.pages[0], number):
                turn = self.to_act(min(deadline, time.time() + 2), number)
                if turn:
                    # The test answers the turn with the game clock held: however slow the machine (and
                    # its screenshots), no turn runs out behind it.
                    with self.server.clock_held():
                        self.act(turn[0], turn[1], plan, number, shots)
                    continue
                if time.time() > deadline:
                    raise AssertionError('hand %d (%s) of part %d/%d did not end (seed %d)' % (number, plan, *PART, seed))
                if not shots['showdown'] and self.all_dealt(number):
                    # The showdown stays while the clock is held for its screenshots.
                    with self.server.clock_held():
                        if self.showing_down():
                            self.both_sizes('showdown', self.pages[0])
                            shots['showdown'] = self.showing_down()
            self.settle_pending()
            self.pending = None
            self.check_hand(number, total_before)
            durations.append(time.time() - begun)
        print('\n%d hands in %.0f s (the longest %.0f s), part %d/%d, seed %d'
              % (number, time.time() - started, max(durations), *PART, seed))
        self.bot.passive = False
        self.assertTrue(shots['hand'] and shots['showdown'], 'a hand in progress and a showdown were seen: %s' % shots)
        self.assertEqual(len(self.typed), plans.count('typed'), 'every typed raise went out as typed')
        if 'typed' in plans:
            # The others fold to a typed raise: its winner is the one offered Show. (The clock is held
            # from the turn's start, so the warning never comes before the amount is typed.)
            self.assertGreater(self.kept, 0, 'a typed amount was kept through the warning\'s buttons (%d came after it)'
                               % self.warned_first)
            # The offer stands four game seconds: on a loaded machine it may be gone before the loop looks
            # and presses Show; the page's record of its Buttons packets still has it.
            offered = any(page.js("return window.__turns.some(function (b) { return b.Button1 === 'Muck' && b.Button3 === 'Show'; });")
                          for page in self.pages)
            self.assertTrue(self.shown or offered, 'the winner of a folded hand was offered Show and Muck')
        self.assertEqual(self.dropped, plans.index('reconnect') + 1 if 'reconnect' in plans else 0,
                         'a socket dropped in the middle of a turn')
        if 'preaction' in plans:
            self.assertGreater(self.answered_ahead, 0, 'a ticked box answered a turn')
        # The bot played: dealt into the hands after its first and answering its turns.
        self.assertGreaterEqual(self.bot.dealt, len(plans) - 3, 'the bot was dealt in')
        self.assertGreater(len(self.bot.answers), len(plans), 'the bot answered its turns')
        self.assertTrue(any(b in ('Bet', 'Raise') for b, _ in self.bot.answers), 'the bot raised')

        # What the panels say: the dealer's lines in the chat, the history of the hands.
        chat = self.pages[0].js("return document.querySelector('%s .ch-log-chat').textContent;" % self.window())
        self.assertIn('Starting Hand #', chat)
        self.pages[0].click('%s .ch-log-tab[data-log="history"]' % self.window())
        history = self.pages[0].js("return document.querySelector('%s .ch-log-history').textContent;" % self.window())
        for part in ('** Hole Cards **', 'raises to', 'Hand #', BOT[0]):
            self.assertIn(part, history)
        if first:
            self.pages[0].shot('table_hand_history_1280x800.png')
        for page in self.pages:
            for packet in self.sent_buttons(page):
                self.assertRegex(packet['Amount'], r'^\d+(\.\d+)?$', 'amounts go out as plain numbers')

        # All leave; their stacks go back and the money is where it was, the rake in the house's account.
        for page in self.pages:
            page.click('%s [data-action=leave]' % self.window())
        self.bot.do('LeaveSeat', Table=TABLE, Type='R')
        players, house, total = self.wait_ring(decimal.Decimal('0'))
        self.assertEqual(total, total_before, 'money is conserved')
        names = [p[0] for p in PLAYERS + (BOT,)]
        self.assertEqual(sum(players[n] for n in names) + house['RakeAccount'], decimal.Decimal('3000'))
        self.assertGreater(house['RakeAccount'], 0, 'the pots were raked')
        for page in self.pages:
            self.assertEqual(page.errors(), [], 'no script or console error')

    def check_hand(self, number, total_before):
        """After hand `number`: the stacks on both screens equal the table's own packet at the end of the
        hand (the ones the page kept from the hand's packets as well as the ones it draws from the
        Table), and the house's ring account holds those chips while the total of all money stays."""
        chips = None
        for page in self.pages:
            over = page.wait("return (%s)(%d);" % (HAND_OVER, number), 'the end of hand %d' % number)
            want = sorted((i + 1, c) for i, c in enumerate(over['Chips']) if over['Player'][i])
            wanted = [[s, screen_money(c)] for s, c in want]
            self.assertEqual(sorted(over['__before']), wanted, 'hand %d: the stacks kept through the hand' % number)
            self.assertEqual(sorted(over['__after']), wanted, 'hand %d: the stacks drawn' % number)
            left = page.js("return window.__left[%d];" % number)
            self.assertEqual(left, 0, 'hand %d: the pots are empty after the awards (the rake left them as it was taken)'
                             % number)
            at_table = sum(decimal.Decimal(str(c)) for _, c in want)
            self.assertTrue(chips is None or chips == at_table, 'both pages saw the same chips')
            chips = at_table
        self.assertLessEqual(chips, 3 * BUY_IN)
        _, _, total = self.wait_ring(chips)
        self.assertEqual(total, total_before, 'hand %d: money is conserved' % number)

    def all_dealt(self, number):
        """True when hand `number` was dealt to all three players (the screenshots show such a hand)."""
        return self.pages[0].js("var d = window.__hands[%d]; return !!d && d.length === 3;" % (number - 1))

    def showing_down(self):
        return self.pages[0].js("""
          var w = document.querySelector('%s');
          return !!w.querySelector('.ch-seat-won') && w.querySelectorAll('.ch-seat-cards .ch-playcard:not([data-card=back])').length >= 4;"""
                                % self.window())

    def act(self, page, buttons, plan, number, shots):
        window = self.window()
        other = self.pages[1] if page is self.pages[0] else self.pages[0]
        sent = len(self.sent_buttons(page))
        raise_name = buttons.get('Button3')
        if page is self.folder:
            # The other page folds to the typed raise.
            self.press(page, 'Fold')
            self.wait_sent(page, sent, 'the fold sent')
            return
        if plan in ('slider', 'typed') and raise_name in ('Raise', 'Bet') and self.raised != number:
            self.raised = number
            bounds = page.js("return cardhall.test.tables()['R%s'].bounds;" % TABLE)
            self.assertFalse(bounds['fixed'], 'no limit gives a range')
            page.wait("return getComputedStyle(document.querySelector('%s .ch-bet-controls')).display === 'flex';" % window,
                      'the bet controls')
            low, step = decimal.Decimal(str(bounds['min'])), decimal.Decimal(str(bounds['step']))
            if plan == 'slider':
                # Six steps of the slider: six big blinds, on whole big blinds, above the minimum.
                slider = page.driver.find_element(By.CSS_SELECTOR, '%s .ch-bet-slider' % window)
                slider.send_keys(Keys.ARROW_RIGHT * 6)
                amount = page.js("return document.querySelector('%s .ch-bet-input').value;" % window)
                unit = decimal.Decimal(str(bounds['unit']))
                self.assertEqual(unit, decimal.Decimal(GAMES[TABLE]['BigBlind']))
                self.assertEqual(decimal.Decimal(amount), min((low // unit + 6) * unit, decimal.Decimal(str(bounds['max']))))
            else:
                amount = plain(min(low + 3 * step, decimal.Decimal(str(bounds['max']))))
                # As a player types over the amount shown: the field keeps the focus throughout.
                field = page.driver.find_element(By.CSS_SELECTOR, '%s .ch-bet-input' % window)
                field.send_keys(Keys.CONTROL, 'a')
                field.send_keys(amount)
                self.folder = other
                if self.kept_through_warning(page, amount):
                    self.kept += 1
                else:
                    self.warned_first += 1
            caption = page.js("return document.querySelector('%s .ch-action-button[data-name=\"%s\"]').textContent;"
                              % (window, raise_name))
            self.assertIn(amount, caption.replace(',', ''), '%s: the page has %s' % (plan, page.js(
                "var t = cardhall.test.tables()['R%s']; return [t.amount, t.bounds, document.querySelector('%s .ch-bet-input').value,"
                " window.__turns.slice(-3)];" % (TABLE, window))))
            if not shots['hand'] and self.all_dealt(number):
                self.both_sizes('progress', page)
                shots['hand'] = True
            self.press(page, raise_name)
            self.wait_sent(page, sent, 'the raise sent')
            self.assertEqual(self.sent_buttons(page)[-1]['Amount'], amount)
            if plan == 'typed':
                self.typed.append(amount)
            return
        if plan == 'reconnect' and self.dropped != number:
            self.drop_in_turn(page, buttons, number)
        if plan == 'preaction' and self.ticked != number and not self.pending:
            # The other page ticks "Call any" (or "Call any / Check") before its turn; its next turn
            # then answers itself without a click.
            if other.js("return !!document.querySelector('%s .ch-preactions [data-pre=callany]');" % window):
                self.ticked = number
                other.click('%s .ch-preactions [data-pre=callany]' % window)
                self.pending = (other, len(self.sent_buttons(other)), other.js("return window.__hands.length;"))
        self.press(page, buttons.get('Button2'))
        self.wait_sent(page, sent, 'the click sent')

    def kept_through_warning(self, page, amount):
        """The turn's buttons come again at the warning (now with the time bank): the amount typed before
        stays the one to raise to, in the field and on the button. False when the warning came first."""
        turns = page.js("return window.__turns.length;")
        if int(page.js("return window.__turns[%d].TimeBank;" % (turns - 1)) or 0) > 0:
            return False
        # The clock runs to the warning, and is held again once its buttons are here.
        self.server.hold_clock(False)
        page.wait("return window.__turns.length > %d;" % turns, 'the buttons again at the warning')
        self.server.hold_clock(True)
        kept = page.js("var t = cardhall.test.tables()['R%s'], w = document.querySelector('%s');"
                       " return [String(t.amount), w.querySelector('.ch-bet-input').value,"
                       " w.querySelector('.ch-action-raise').textContent.replace(/,/g, '')];" % (TABLE, self.window()))
        self.assertEqual(kept[:2], [amount, amount], 'the typed amount after the warning')
        self.assertIn(amount, kept[2])
        return True

    def drop_in_turn(self, page, buttons, number):
        """The page's socket drops in the middle of its turn, while the turn's clock runs: the page takes
        its session over again, and the table gives it the same cards, buttons and clock."""
        window = self.window()
        self.dropped = number
        faces = self.own_faces(page)
        self.assertEqual(len(faces), 2, 'the hole cards show before the drop')
        seat = page.js("return cardhall.test.tables()['R%s'].seated;" % TABLE)
        page.wait("var c = document.querySelector('%s .ch-seat-mine .ch-seat-clock'); return c && Number(c.textContent) > 0;"
                  % window, 'the turn clock', timeout=WAIT)
        clock = self.own_clock(page)
        self.assertLessEqual(clock, int(GAMES[TABLE]['TurnClock']), 'the clock shows from the turn\'s start')
        count = page.js("return window.__buttons;")
        clocks = page.js("return window.__clocks.length;")
        # What the table last sent for this seat: the page counts down from it on its own, also while
        # the test holds the game clock (and the table's clock with it).
        sent = page.js("var c = window.__clocks.filter(function (c) { return c[0] === %d && c[1] > 0; }); "
                       "return c.length ? c[c.length - 1][1] : null;" % seat)
        self.assertIsNotNone(sent, 'the turn\'s clock was sent')
        # The page may be connected again before a look from here: it notes the drop itself.
        page.js("window.__dropped = false;"
                " var look = setInterval(function () { if (cardhall.state() !== 'open') { window.__dropped = true; clearInterval(look); } }, 1);"
                " cardhall.test.dropSocket();")
        page.wait("return window.__dropped;", 'the socket to drop')
        page.wait("return cardhall.state() === 'open' && window.__buttons > %d;" % count, 'the buttons again after the reconnect')
        page.wait("return document.querySelector('%s .ch-action-button[data-name=\"%s\"]');" % (window, buttons.get('Button2')),
                  'the buttons drawn again')
        self.assertEqual(self.own_faces(page), faces, 'the same cards after the reconnect')
        self.assertEqual(page.js("return cardhall.test.tables()['R%s'].buttons.Button2;" % TABLE), buttons.get('Button2'))
        # The table sends the turn's clock again (where it stands, or from the warning once more when
        # less was left) and the page draws it.
        again = page.wait("return window.__clocks.slice(%d).filter(function (c) { return c[0] === %d && c[1] > 0; })[0];"
                          % (clocks, seat), 'the clock sent again')
        self.assertLessEqual(again[1], max(sent, int(GAMES[TABLE]['TurnWarning'])))
        shown = self.own_clock(page)
        self.assertIsNotNone(shown, 'the clock shows again')
        self.assertTrue(0 < shown <= again[1], 'the clock shows %s of the %s seconds sent' % (shown, again[1]))
        # The other page shows the same clock on that seat.
        other = self.pages[1] if page is self.pages[0] else self.pages[0]
        other.wait("var c = document.querySelector('%s .ch-seat[data-seat=\"%d\"] .ch-seat-clock'); return c && Number(c.textContent) > 0;"
                   % (window, seat), 'the clock on the other screen')


def screen_money(value):
    """An amount as the page shows it: thousands grouped, two decimals only with a fraction."""
    d = decimal.Decimal(str(value))
    return '{:,}'.format(int(d)) if d == d.to_integral_value() else '{:,.2f}'.format(d)


def main():
    global PART
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument('--part', default='1/1')
    known, rest = parser.parse_known_args()
    k, n = (int(x) for x in known.part.split('/'))
    if not 1 <= k <= n <= len(PLANS):
        sys.exit('--part K/N: K from 1 to N')
    PART = (k, n)
    sys.argv[1:] = rest
    client_page_test.browser_test_main(sys.modules[__name__], cb, ct)


if __name__ == '__main__':
    main()
