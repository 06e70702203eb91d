#!/usr/bin/env python3
"""A sit-and-go in headless Chromium against the real server binary, from the lobby to the prizes:

  client_tourney_test.py --binary build/asan/cardhall --out build/asan

Three players find the sit-and-go on its tab (how it starts, without the server's sort mark; the
search box and the switches filter the grid, and a grid they empty says so), open its information
(the payouts and the levels as tables, and the entrants), and register through the price dialog; one
unregisters (his page says that his money is back) and registers again, one votes to start now. Six
more entrants fill it and it starts: each page opens its table by itself, the strip shows the level,
its clock and the players left, and each page plays its hands through the buttons (check or call)
while the levels rise. The windows follow the players from table to table without a reload, a break
lays its notice over every felt, and when three are left at the final table the chop box comes: all
three tick it, the offer is declined once and then accepted through its dialog's buttons, and each
page shows its finishing place and its prize. Money is conserved: the accounts and the house hold
what they held before. Screenshots of the lobby, a table in a level, a break, the chop offer and the
result at 1280x800 and 960x540, and of the filtered lobby, the information and the unregistration
also on a phone, go to --out (tourney_*.png)."""
import asyncio
import decimal
import importlib.machinery
import importlib.util
import json
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser and the accounts of those tests)
import client_page_test  # noqa: E402  (the server fixture and the test main)

ARGS = None
ROOM = client_page_test.cardhall_room
WAIT = 60
# The whole run under the sanitizer on a loaded machine (the game clock stands while a page takes its
# turn, so a slow page makes the run longer); each wait ends when its condition holds.
RUN_WAIT = 600
CUP = 'Turbo Nine'
PLAYERS = (('ann_s', 'ann-password', '100'), ('bob_s', 'bob-password', '100'), ('cyd_s', 'cyd-password', '100'))
# The other six entrants are the tournament bots of tools/ringbots (their accounts, their password).
BOTS = tuple('bot_s%d' % n for n in range(1, 7))
SIZES = ((1280, 800), (960, 540))
PHONES = ((844, 390), (390, 844))
PAID = 3  # the default payouts pay three places of eight to ten entrants
# Nine at tables of three: the tables break as the blinds take the absent entrants, so the
# players are moved; a break after every second level; a chop for the last three.
TOURNEY = {'GameID': CUP, 'GameType': "No Limit Hold'em", 'Seats': '3', 'MaxEntrants': '9', 'StartFull': 'Yes', 'StartMin': '3',
           'BuyIn': '10', 'EntryFee': '1', 'StartingChips': '1000', 'TurnClock': '60', 'TurnWarning': '10',
           'BankClock': '0', 'DisconBank': '0', 'LevelDuration': '1', 'BreakTime': '1', 'BreakInterval': '2',
           'PlayerChopMax': '3', 'Blinds': '50/100/0, 100/200/0, 200/400/0, 300/600/0, 400/800/0, 600/1200/0, '
           '800/1600/0, 1000/2000/0, 1500/3000/0, 2000/4000/0, 3000/6000/0, 4000/8000/0'}
SETTINGS = {'SitAndGoTab': 'Yes', 'ChopSeconds': '60'}
# Ten game seconds a real one: a level of a minute takes six real seconds. The game clock stands
# while a page's player has the turn (TurnHolder) and while the test takes its pictures.
SPEED = 10
# What the pages press once the chop box's caption stands (the last three): no call. The boxes come
# with the final table's first hand, so they are first all ticked during it and the offer comes at
# the next hand's start; the bots only check or fold, so with no page calling either, the only
# all-in of a hand is a blind posted whole, one against the other: a hand takes out one player at
# most, never the two that would end the tournament before any offer (a page on the button that
# called both blinds posted all-in could take both out in that first hand).
FINAL_CHOICES = ['Ready', 'Check', 'Fold', 'Rebuy']


# The page plays its own seat, on a timer in the page (a look from the test through the driver took
# seconds on a loaded machine): every 200 ms it closes the server's messages, ticks the chop box, answers
# the chop offer (declined the first time, accepted after) and presses the first of the buttons named
# in `choices` that the turn offers (in `chopChoices` once the chop box's caption stands). It answers a chop offer once the test lets it (window.__auto.go:
# the game clock is held from the offer's coming until then, see TurnHolder). window.__auto keeps what the test
# reads: the table shown last, whether a level with the statistics, a break and a chop offer were
# seen, the tables seated at, those at which the player was dealt cards before the strip had the
# level (each hand's level comes before its cards), the last states (for a failure's message) and
# whether the result came.
AUTOPLAY = """
    if (window.__auto) return;
    var a = window.__auto = {choices: arguments[0], chopChoices: arguments[1], answered: 0, go: false, last: null, done: false, level: false,
                             onBreak: false, offer: false, tables: {}, leveled: {}, noLevel: {}, states: [], error: ''};
    function step() {
        document.querySelectorAll('#dialog_layer [data-dialog^=message] .ch-dialog-buttons .ch-button')
            .forEach(function (b) { b.click(); });
        if (document.querySelector('#dialog_layer [data-dialog=result]')) return {done: true};
        var k = cardhall.test.shownTable();
        var t = k ? cardhall.test.tables()[k] : null;
        if (!t) return null;
        var win = '.ch-table-window[data-table="' + t.name + '"] ';
        var out = {name: t.name, seated: t.seated, byServer: t.byServer, level: t.level, stats: (t.stats || []).length,
                   onBreak: t.onBreak, offer: false, pressed: ''};
        var me = t.seated && t.state && t.state.Seats && t.state.Seats[t.seated - 1];
        if (t.level) a.leveled[t.name] = true;
        else if (me && me.Cards && me.Cards[0] && !a.leveled[t.name]) a.noLevel[t.name] = true;
        if (t.chopCaption && t.seated) {
            var box = document.querySelector(win + '[data-action=chop]');
            if (box && !box.checked && box.offsetParent) box.click();
        }
        var offer = '#dialog_layer [data-dialog="chop"] ';
        if (document.querySelector(offer + '[data-button=accept]')) {
            out.offer = true;
            if (!a.go) return out;
            a.go = false;
            var b = document.querySelector(offer + (a.answered === 0 ? '[data-button=decline]' : '[data-button=accept]'));
            if (b) { b.click(); a.answered += 1; out.pressed = 'chop'; }
            return out;
        }
        var buttons = t.buttons || {};
        var names = [1, 2, 3, 4].map(function (i) { return buttons['Button' + i] || ''; });
        var choices = t.chopCaption ? a.chopChoices : a.choices;
        for (var i = 0; i < choices.length; i++) {
            if (names.indexOf(choices[i]) < 0) continue;
            var button = document.querySelector(win + '.ch-action-button[data-name="' + choices[i] + '"]');
            if (button) { button.click(); out.pressed = choices[i]; }
            break;
        }
        return out;
    }
    a.timer = setInterval(function () {
        try {
            var out = step();
            if (!out) return;
            if (out.done) { a.done = true; clearInterval(a.timer); return; }
            a.last = out;
            if (out.seated) a.tables[out.name] = true;
            if (out.level && out.seated && out.stats) a.level = true;
            if (out.onBreak) a.onBreak = true;
            if (out.offer) a.offer = true;
            var state = [out.name, out.seated, out.level, out.stats, out.pressed];
            var prev = a.states.length ? a.states[a.states.length - 1] : null;
            if (!prev || JSON.stringify(prev.slice(1)) !== JSON.stringify(state)) {
                a.states.push([Math.round(performance.now() / 100) / 10].concat(state));
                if (a.states.length > 16) a.states.shift();
            }
        } catch (e) {
            a.error = String(e);
        }
    }, 200);
"""


def load_ringbots():
    """tools/ringbots as a module (a script without the .py ending)."""
    loader = importlib.machinery.SourceFileLoader('ringbots', os.path.join(cb.SOURCE, 'tools', 'ringbots'))
    spec = importlib.util.spec_from_loader('ringbots', loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


RINGBOTS = load_ringbots()


class SteadyBot(RINGBOTS.TourneyBot):
    """A tournament bot that checks when it is free and folds to any bet, so that the pages' players
    reach the final table; it ticks the chop box and, as the pages do, declines the first offer and
    accepts the next."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.offers = 0
        self.offered = []  # the players named by each offer

    def choose(self, buttons):
        if str(buttons.get('Button1', '')) != 'Fold':
            return super().choose(buttons)
        return ('Check', RINGBOTS.D(0)) if buttons.get('Button2') == 'Check' else ('Fold', RINGBOTS.D(0))

    async def on_packet(self, packet):
        command = packet.get('Command')
        if self.mine(packet) and command == 'ICMChop' and packet.get('Caption'):
            # Once while the caption stands, as a page ticks its box once (an empty one clears it).
            if command not in self.voted:
                self.voted.add(command)
                await self.send('ICMChopRequest', Table=str(packet.get('Table')), Checked='Yes')
            return
        if self.mine(packet) and command == 'ICMChopCalc' and packet.get('Show') == 'Yes':
            self.offers += 1
            self.offered.append([str(p) for p in packet.get('Players') or []])
            await self.send('ICMChopSelect', Table=str(packet.get('Table')), Select='Decline' if self.offers == 1 else 'Accept')
            return
        await super().on_packet(packet)


CHOP_PAUSE = 'Play paused for chop agreement'  # the table's line as a chop offer begins


class TurnHolder(RINGBOTS.Client):
    """A lurker at the tournament's tables (opened again until they exist) that holds the game clock
    while one of `players` (the pages' players) has the turn, from the turn's clock packet to the
    one that ends it: the page answers on its own timer, and however long a loaded machine keeps it
    from doing so, its turn does not run out. A chop offer at a table of theirs holds it too, from
    the table's line that begins it until the test calls release_chop() (its pages have answered);
    so does a chop box of theirs left unticked while its caption stands: the offer comes only once
    every box is ticked, at the start of a hand, and a page that ticked late saw the bots blinded out
    before it came."""

    def __init__(self, server, stats, players, tables):
        super().__init__(server.ws_url(), server.origin(), stats)
        self.server, self.players, self.tables = server, set(players), list(tables)
        self.seats = {}  # table: the players by seat, from its Table packets
        self.held = set()  # the tables whose turn holds the clock
        self.holds = 0  # turns held so far
        self.chop = None  # the table whose chop offer holds the clock
        self.boxes = {}  # table: its chop boxes by seat while their caption stands
        self.unticked = set()  # the tables whose page's chop box, unticked, holds the clock

    def release_chop(self):
        if self.chop is not None:
            self.chop = None
            self.server.release()

    async def run(self, stop):
        await self.open()
        loop = asyncio.get_running_loop()
        asked = 0
        try:
            while not stop.is_set():
                if loop.time() - asked > 1 and any(t not in self.seats for t in self.tables):
                    asked = loop.time()
                    for table in self.tables:
                        if table not in self.seats:
                            await self.send('OpenTable', Table=table, Type='T', Password='')
                try:
                    packet = await self.recv(0.5)
                except asyncio.TimeoutError:
                    continue
                await self.on_packet(packet)
        finally:
            for _ in list(self.held) + list(self.unticked):
                self.server.release()
            self.held.clear()
            self.unticked.clear()
            self.release_chop()

    def hold_for_boxes(self, table):
        """Holds the clock while a page's player at the table has his chop box unticked."""
        boxes, players = self.boxes.get(table) or [], self.seats.get(table) or []
        unticked = any(name in self.players and (seat >= len(boxes) or str(boxes[seat]) != 'Yes')
                       for seat, name in enumerate(players)) if table in self.boxes else False
        if unticked and table not in self.unticked:
            self.unticked.add(table)
            self.server.hold()
        elif not unticked and table in self.unticked:
            self.unticked.discard(table)
            self.server.release()

    async def on_packet(self, packet):
        command, table = packet.get('Command'), packet.get('Table')
        if command == 'Table' and table in self.tables and isinstance(packet.get('Player'), list):
            self.seats[table] = packet['Player']
            self.hold_for_boxes(table)
        elif command == 'ICMChop' and table in self.tables:
            if packet.get('Caption'):
                self.boxes[table] = list(packet.get('Seats') or [])
            else:
                self.boxes.pop(table, None)
            self.hold_for_boxes(table)
        elif command == 'TimeLeft' and table in self.tables:
            seat, players = int(packet.get('Seat') or 0), self.seats.get(table) or []
            whose = players[seat - 1] if 0 < seat <= len(players) else ''
            if int(packet.get('Time') or 0) > 0 and whose in self.players:
                if table not in self.held:
                    self.held.add(table)
                    self.holds += 1
                    self.server.hold()
            elif table in self.held:
                self.held.discard(table)
                self.server.release()
        elif command == 'Chat' and table in self.tables and str(packet.get('Text', '')).startswith(CHOP_PAUSE):
            if self.chop is None and self.players & set(self.seats.get(table) or []):
                self.chop = table
                self.server.hold()
        else:
            await super().on_packet(packet)


class Bots:
    """Tournament bots (make, TourneyBot by default, with options) of the players named, for the
    tournament cup, on an event loop of their own until stopped; with turns_of (the pages' players
    and the tournament's tables), a TurnHolder beside them."""

    def __init__(self, server, names, cup, make=None, seed=4848, turns_of=None, **options):
        self.swarm = RINGBOTS.Swarm(server, {}, 0, 0, 48)
        make = make or RINGBOTS.TourneyBot
        self.bots = [make(server.ws_url(), server.origin(), self.swarm.stats, name, cup, seed + n, **options)
                     for n, name in enumerate(names)]
        self.swarm.clients.extend(self.bots)
        self.holder = TurnHolder(server, self.swarm.stats, *turns_of) if turns_of else None
        if self.holder:
            self.swarm.clients.append(self.holder)
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_until_complete, args=(self.run(),), daemon=True)
        self.done = None

    async def run(self):
        self.done = asyncio.Event()
        await self.swarm.start()
        await self.done.wait()
        await self.swarm.stop()

    def start(self):
        self.thread.start()

    def stop(self):
        while self.done is None and self.thread.is_alive():
            time.sleep(0.05)
        if self.done is not None:
            self.loop.call_soon_threadsafe(self.done.set)
        self.thread.join(90)


class TourneyRoom(unittest.TestCase):
    """A tournament room's test class: its pages (cls.pages) and bots (cls.bots) closed before the
    room, and the money of the players and the house counted."""

    @classmethod
    def tearDownClass(cls):
        closers = [page.quit for page in cls.pages]
        if cls.bots:
            closers.insert(0, cls.bots.stop)
        cb.close_room(cls.server, cls.root, *closers)

    def total(self):
        players, house = ROOM.stored_money(self.data)
        return sum(players.values()) + sum(house.values())


class ClientTourney(TourneyRoom):
    @classmethod
    def setUpClass(cls):
        bots = tuple((name, RINGBOTS.PASSWORD, '100') for name in BOTS)
        cls.root, cls.server = cb.open_room('cardhall-tourney-', SETTINGS, PLAYERS + bots, {CUP: TOURNEY},
                                            ROOM.add_tournaments, speed=SPEED)
        cls.bots = None
        cls.data = cls.server.data
        cls.pages = []
        for name, password, _ in PLAYERS:
            page = cb.Browser('tourney browser ' + name)
            cls.pages.append(page)
            page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': cb.RECORD})
            # Three pages, the sanitizer's server and six bots share two cores in CI: a page may be
            # busy with a burst of the table's packets for longer than selenium's default 30 s.
            page.driver.set_script_timeout(120)
            page.open(cls.server.url())
            page.size(1280, 800)
            page.log_in(name, password)
            page.js("window.__loaded = 'once';")
            page.player = name

    # ------------------------------------------------------------------ helpers
    def shots(self, page, name, more=()):
        for width, height in SIZES + tuple(more):
            page.size(width, height)
            page.shot('tourney_%s_%dx%d.png' % (name, width, height))
        page.size(1280, 800)

    def sent(self, page, response):
        return page.js("return window.__sent.filter(function (p) { return p.Response === '%s'; });" % response)

    def on_break(self, page):
        """Whether the page shows the break's notice at the table shown now."""
        return page.js("var k = cardhall.test.shownTable(), t = k && cardhall.test.tables()[k]; return !!(t && t.onBreak);")

    def answer_chop(self, table, picture):
        """The chop offer at `table`, with the game clock held since it came (TurnHolder): each page
        whose player sits there shows the offer (the first is pictured when `picture`), then
        answers it through its dialog, and the clock runs on. The pages that showed it."""
        offer = "!!document.querySelector('#dialog_layer [data-dialog=\"chop\"] [data-button=accept]')"
        seated = "(function (t) { return !!(t && t.seated); })(cardhall.test.tables()[%s])" % json.dumps('T' + table)
        offered = []
        for page in self.pages:
            if page.player in (self.bots.holder.seats.get(table) or []):
                # (A player who busted as the offer came is no longer seated there.)
                page.wait("return %s || !%s;" % (offer, seated), 'the chop offer to ' + page.player)
                if page.js("return %s;" % offer):
                    offered.append(page)
        if offered and picture:
            self.shots(offered[0], 'chop')
        for page in offered:
            page.js("window.__auto.go = true;")
        for page in offered:
            page.wait("return !window.__auto.go && !%s;" % offer, 'the chop answer of ' + page.player)
        self.bots.holder.release_chop()
        return offered

    # ------------------------------------------------------------------ the test
    def test_a_sit_and_go_from_the_lobby_to_the_prizes(self):
        total = self.total()
        ann, bob, cyd = self.pages
        for page in self.pages:
            page.select_tourney('sitandgo', CUP, 'the sit-and-go')

        # How it starts, in the grid and on its card, without the server's sort mark ("@ starts when full").
        status = ann.js("return [document.querySelector('#games_body tr[data-id=\"%s\"] td[data-col=Starts]').textContent,"
                        " document.getElementById('trny_card_status').textContent];" % CUP)
        self.assertEqual(status, ['starts when full', 'starts when full'])

        # The filters: the search box hides what it does not name, and the empty grid says that the
        # filters hide it; "Hide full" keeps a row with room.
        ann.type('#trny_filter_text', 'nothing like it')
        ann.wait("return !document.querySelector('#games_body tr[data-id=\"%s\"]');" % CUP, 'the row filtered out')
        self.assertEqual(ann.js("var m = document.getElementById('games_message');"
                                " return getComputedStyle(m).display !== 'none' && document.getElementById('games_message_text').textContent;"),
                         'No tournaments match the search and filters')
        self.shots(ann, 'filtered', PHONES)
        ann.type('#trny_filter_text', 'turbo')
        ann.click('#trny_hide_full')
        ann.wait("return document.querySelector('#games_body tr[data-id=\"%s\"]');" % CUP, 'the row back')

        # The information window: the payouts by entrants and place, and the levels, as tables.
        ann.click('#info_button')
        info = ann.dialog('trnyinfo')
        ann.wait("return document.querySelector('%s .ch-info-levels');" % info, 'the information window')
        tables = ann.js("""var d = document.querySelector(arguments[0]);
          function rows(css) { var t = d.querySelector(css); return t ? Array.prototype.map.call(t.rows, function (r) {
            return Array.prototype.map.call(r.cells, function (c) { return c.textContent; }); }) : null; }
          var pairs = {}; d.querySelectorAll('.ch-info-pairs tr').forEach(function (r) {
            if (r.cells.length === 2) pairs[r.cells[0].textContent] = r.cells[1].textContent; });
          return {payouts: rows('.ch-info-payouts'), levels: rows('.ch-info-levels'), pairs: pairs};""", info)
        self.assertEqual(tables['payouts'][:3], [['Entrants', 'Payouts (%)'], ['#1', '#2', '#3'], ['2-4', '100.00', '', '']])
        self.assertEqual(tables['payouts'][-1], ['8-10', '50.00', '30.00', '20.00'])
        self.assertEqual(tables['levels'][:3], [['Level', 'Stakes'], ['1', '50/100/0'], ['2', '100/200/0']])
        self.assertEqual(len(tables['levels']), 13, 'a row for each of the twelve levels')
        self.assertEqual((tables['pairs']['Tournament name:'], tables['pairs']['Buy in:'], tables['pairs']['Visible:']),
                         (CUP, '10+1', 'Yes'))
        self.shots(ann, 'info', PHONES)
        ann.click(info + ' .ch-dialog-buttons .ch-button')

        # The price, then the registration; the balance pays the buy-in and the fee.
        for page in self.pages:
            d = page.open_register('the sit-and-go')
            price = page.js("return document.querySelector('%s .ch-register-price').textContent;" % d)
            self.assertIn('11', price)
            if page is ann:
                self.shots(page, 'register')
            page.click(d + ' [data-button=ok]')
            page.wait_registered()
        self.assertEqual(self.sent(ann, 'Register')[-1], dict(self.sent(ann, 'Register')[-1], Table=CUP, Type='T', IgnoreTicket='No'))
        # Unregistration gives the place (and the money) back; registering again takes it.
        bob.wait("return $('#register_button').is(':visible') && $('#register_button').text() === 'Unregister';",
                 'the unregister button')
        bob.click('#register_button')
        bob.click(bob.dialog('unregister') + ' [data-button=ok]')
        bob.wait_registered(False)
        # His page says so once the refund is stored: the stored balance is whole again by then.
        said = bob.wait("var m = Array.prototype.filter.call(document.querySelectorAll('#dialog_layer [data-dialog^=message]"
                        " .ch-markup'), function (x) { return x.textContent.indexOf('You are no longer') === 0; })[0];"
                        " return m && m.textContent;", 'the message of the unregistration')
        self.assertEqual(said, 'You are no longer registered for %s. What you paid to enter is back in your account.' % CUP)
        self.assertEqual(ROOM.stored_money(self.data)[0]['bob_s'], decimal.Decimal('100'))
        self.shots(bob, 'unregistered', PHONES)
        bob.close_messages()
        self.click_ok(bob, bob.open_register('the sit-and-go'))
        bob.wait_registered()
        # A start-now vote shows as the name with a star.
        cyd.wait("return $('#trny_startnow').is(':visible');", 'the start-now box')
        cyd.click('#trny_startnow input')
        cyd.wait("return cardhall.test.tourney().waiting.some(function (w) { return w.name === 'cyd_s' && w.vote; });",
                 'the start-now vote listed')
        self.shots(ann, 'lobby')
        self.assertEqual(self.total(), total, 'registrations move money, they do not make or lose it')

        # Six bots fill the sit-and-go; it starts, and every page opens its table by itself.
        for page in self.pages:
            page.js(AUTOPLAY, ['Ready', 'Check', 'Call', 'Rebuy'], FINAL_CHOICES)
        # The pages play on their own timers; their turns hold the game clock (a loaded machine's page
        # was sat out and blinded away before the final table).
        type(self).bots = Bots(self.server, BOTS, CUP, SteadyBot, vote=False, rebuy_rate=0.0, aggression=0.0,
                               turns_of=([name for name, _, _ in PLAYERS], ['%s - Table %d' % (CUP, n) for n in (1, 2, 3)]))
        self.bots.start()
        for page in self.pages:
            page.wait("var t = cardhall.test.tables(); return Object.keys(t).some(function (k) {"
                      " return t[k].type === 'T' && t[k].seated && t[k].byServer; });", 'the table of ' + page.player, RUN_WAIT)
        self.play(total)

    def click_ok(self, page, dialog):
        page.click(dialog + ' [data-button=ok]')

    def play(self, total):
        """The pages play their seats until the chop (AUTOPLAY, started before the bots came); the
        test looks at what they saw and takes its pictures of a level, the break and the chop offer."""
        seen = {'level': False, 'break': False, 'chop': False}
        deadline = time.time() + RUN_WAIT
        auto = {}
        while True:
            chop = self.bots.holder.chop
            if chop and self.answer_chop(chop, not seen['chop']):
                seen['chop'] = True
            for page in self.pages:
                a = auto[page.player] = page.js("var a = window.__auto; return {done: a.done, last: a.last, level: a.level,"
                                                 " onBreak: a.onBreak, offer: a.offer, tables: Object.keys(a.tables),"
                                                 " states: a.states, error: a.error};")
                if a['done']:
                    continue
                last = a['last'] or {}
                # The pictures are taken with the game clock held, so that the level or the break the
                # test saw stands while it takes them; a break that ended before the clock was held is
                # pictured at its next coming (a chop offer holds it itself: answer_chop).
                if not seen['level'] and a['level'] and last.get('level') and last.get('seated'):
                    seen['level'] = True
                    with self.server.clock_held():
                        self.shots(page, 'level')
                if not seen['break'] and last.get('onBreak'):
                    with self.server.clock_held():
                        if self.on_break(page):
                            seen['break'] = True
                            self.shots(page, 'break')
            if all(a['done'] for a in auto.values()):
                break
            if time.time() > deadline:
                raise AssertionError('the sit-and-go did not end in time: %s' % json.dumps(auto, default=str)[:4000])
            time.sleep(0.3)
        # What a page saw between the test's looks counts too (the picture is then missing).
        for a in auto.values():
            seen['level'] = seen['level'] or a['level']
            seen['break'] = seen['break'] or a['onBreak']
            seen['chop'] = seen['chop'] or a['offer']
        tables = {p: set(a['tables']) for p, a in auto.items()}
        for p, a in auto.items():
            self.assertFalse(a['error'], '%s: the page\'s player stopped: %s' % (p, a['error']))

        # Each page shows its place and its prize, from the table's own line.
        places = {}
        for page in self.pages:
            results = page.js("return cardhall.test.results();")
            self.assertTrue(results, page.player)
            places[page.player] = results[-1]['place']
            self.assertIn('#%d' % results[-1]['place'], results[-1]['text'])
            if results[-1]['place'] <= PAID:
                self.assertIn('wins', results[-1]['text'], 'the places in the money are paid')
            self.assertEqual(page.js("return window.__loaded;"), 'once', 'the page was never reloaded')
        sys.stderr.write('places: %s; bots: %s; page turns held: %d\n' % (
            places, [(b.player, b.place, b.prize) for b in self.bots.bots], self.bots.holder.holds))
        self.assertEqual(len(set(places.values())), 3, 'each finishes in a place of his own')
        self.shots(min(self.pages, key=lambda p: places[p.player]), 'result')  # the best placed, with his prize
        # The pages' players are placed; the bots may still play on (a chop declined, the last
        # two of them heads-up). The run ends with every bot placed, and the prize pool paid.
        deadline = time.time() + RUN_WAIT
        while not all(b.place for b in self.bots.bots):
            self.assertLess(time.time(), deadline, 'the bots were not placed in time')
            time.sleep(0.2)
        if not seen['chop']:
            # The cards took the pages' players out before an offer came: none reached the last
            # three, or one busted in the hand in which the last three ticked the box (the offer
            # comes at the start of a hand). The chop is then the bots' alone, and they tell of its
            # offers once they are placed; none of those may have named a page's player.
            offered = [names for b in self.bots.bots for names in b.offered]
            self.assertFalse([names for names in offered if set(names) & set(places)],
                             "an offer to a page's player that the page did not show")
            seen['chop'] = bool(offered)
            sys.stderr.write('no page was offered the chop; the bots were: %s\n' % offered)
        self.assertTrue(seen['level'] and seen['break'] and seen['chop'], '%s; what the pages showed: %s' % (
            seen, json.dumps({p: a['states'] for p, a in auto.items()})))
        # The moves: every table a player sat at was shown in his page; a player moved was followed.
        moved = [p for p, names in tables.items() if len(names) > 1]
        sys.stderr.write('tables seen by each player: %s\n' % {p: sorted(n) for p, n in tables.items()})
        for page in self.pages:
            open_tables = page.js("var t = cardhall.test.tables(); return Object.keys(t).filter(function (k) {"
                                  " return t[k].type === 'T' && t[k].byServer; });")
            self.assertEqual(len(open_tables), 1, 'the page keeps only the table the player sits at last')
        sys.stderr.write('players moved: %s\n' % moved)
        deadline = time.time() + WAIT
        while self.total() != total:
            self.assertLess(time.time(), deadline, 'money is conserved across the run')
            time.sleep(0.2)
        players, house = ROOM.stored_money(self.data)
        self.assertEqual(house.get('TourneyAccount', 0), 0, 'the prize pool is paid out whole')
        self.assertEqual(ROOM.integrity(self.data), 'ok')


def main():
    client_page_test.browser_test_main(sys.modules[__name__], cb)


if __name__ == '__main__':
    main()
