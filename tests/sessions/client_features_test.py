#!/usr/bin/env python3
"""The table window's questions and switches in headless Chromium against the real server binary.

  client_features_test.py --binary build/asan/cardhall --out build/asan

Two players play at a No Limit Hold'em table that offers run it twice: both tick the box, go all
in before the flop and answer the question with "Twice"; both screens show two boards, the stacks
equal the table's own packet and the replay viewer steps through the hand. At a dealer's-choice
table the chooser gets the games while he looks at another table: its tab is marked, he switches
to it and picks a game, and both screens play it. The straddle and sit-out boxes reach the table,
the sound switch silences the page, and in the end the stored money is what it was. Screenshots
go to --out (features_*.png)."""
import contextlib
import decimal
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser and the accounts of those tests)
import client_page_test  # noqa: E402  (the server fixture)
import client_table_test as ct  # noqa: E402  (the games and the stored money)

ARGS = None
WAIT = 60  # each wait ends as soon as its condition holds; the sanitizer build on a loaded machine is slow
TWICE = 'Twice Table'
CHOICE = 'Choice Table'
PLAYERS = (('tara_f', 'tara-password', '1000'), ('ugo_f', 'ugo-password', '1000'))
COMMON = {'AutoStart': 'Yes', 'SmallBlind': '1', 'BigBlind': '2', 'BuyInMin': '40', 'BuyInMax': '200',
          'BuyInDef': '100', 'TurnClock': '120', 'TurnWarning': '15', 'RakePercent': '0'}
GAMES = {
    # BankSync off: the time bank is offered from the start of each turn, not only with the warning.
    TWICE: dict(COMMON, GameID=TWICE, Seats='6', GameType='No Limit Hold\'em', RunItTwice='Yes', AllowStraddle='Yes',
                BankSync='No', BankClock='60'),
    CHOICE: dict(COMMON, GameID=CHOICE, Seats='4', GameType='Mixed Choice',
                 MixedList='No Limit Hold\'em, Pot Limit Omaha', MixedHands='2'),
}
# Records what the page sends and the replay records it receives, and notes when the page has drawn
# two full boards at the run-it-twice table (they go with the showdown, however late the test looks).
RECORD = ct.RECORD_SENT + """
window.__replays = [];
window.__twoBoards = false;
document.addEventListener('DOMContentLoaded', function () {
  var wrap = setInterval(function () {
    if (!window.cardhall || !cardhall.handlers || !cardhall.handlers.Replay) return;
    clearInterval(wrap);
    var replay = cardhall.handlers.Replay;
    cardhall.handlers.Replay = function (p) { window.__replays.push(p.Data); return replay(p); };
  }, 5);
  var full = function (css) {
    return document.querySelectorAll('.ch-table-window[data-table="%s"] ' + css + ' .ch-playcard:not(.ch-playcard-empty)').length === 5;
  };
  new MutationObserver(function () {
    if (!window.__twoBoards && full('.ch-board2') && full('.ch-board:not(.ch-board2)')) window.__twoBoards = true;
  }).observe(document.body, {childList: true, subtree: true, attributes: true, attributeFilter: ['class']});
});
""" % TWICE
SETTINGS = {'ShowdownSeconds': '15', 'RunTwiceSeconds': '60', 'RunTwiceIcon': 'Yes', 'AllowTransfers': 'Yes',
            'ClientRealNames': 'Yes'}
# The game clock's speed. The test holds it while a page answers a turn or the run-it-twice question
# and while it takes the pictures of the question and the two boards.
SPEED = 2
# --part K/2: run it twice, or the chooser and the written texts (client_page_test.part_of).
PART_STARTS = ('test_2_',)


class ClientFeatures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.server = cb.open_room('cardhall-features-', SETTINGS, PLAYERS, GAMES, ct.add_games, speed=SPEED)
        cls.data = cls.server.data
        cls.pages = [cb.Browser('features browser 1'), cb.Browser('features browser 2')]
        for page, (name, password, _) in zip(cls.pages, PLAYERS):
            page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORD})
            page.open(cls.server.url())
            page.size(1280, 800)
            page.log_in(name, password)

    @classmethod
    def tearDownClass(cls):
        cb.close_room(cls.server, cls.root, *[page.quit for page in cls.pages])

    def setUp(self):
        for page in self.pages:
            page.errors()
        self.total_before = self.total()

    def tearDown(self):
        for page in self.pages:
            self.assertEqual(page.errors(), [], 'no script or console error')

    # ------------------------------------------------------------------ helpers
    def total(self):
        players, house = ct.stored_money(self.data)
        return sum(players.values()) + sum(house.values())

    def wait_ring(self, amount):
        deadline = time.time() + WAIT
        while True:
            players, house = ct.stored_money(self.data)
            if house.get('RingAccount') == decimal.Decimal(amount):
                return players, house
            if time.time() > deadline:
                self.fail('the ring account holds %s, not %s' % (house.get('RingAccount'), amount))
            time.sleep(0.2)

    def window(self, table):
        return '.ch-table-window[data-table="%s"]' % table

    def table(self, page, table):
        return page.js("return cardhall.test.tables()['R%s'];" % table)

    def open_table(self, page, table):
        """Opens `table` from the lobby (going back to it from a table shown) and waits for its window."""
        if page.js("return cardhall.test.shownTable();"):
            page.click('%s .ch-table-lobby' % self.window_shown(page))
        page.wait("return document.querySelector('#games_body tr[data-id=\"%s\"]');" % table, 'the table in the lobby')
        page.click('#games_body tr[data-id="%s"]' % table)
        page.click('#observe_button')
        page.wait("var t = cardhall.test.tables()['R%s']; return t && t.state && cardhall.test.shownTable() === 'R%s';"
                  % (table, table), 'the window of ' + table)

    def sit(self, page, table, seat):
        # The seat is kept for the buy-in dialog for the table's invite seconds (game time).
        with self.server.clock_held():
            page.click('%s .ch-seat[data-seat="%d"]' % (self.window(table), seat))
            d = page.dialog('buyin')
            page.wait("return document.querySelector('%s input[name=amount]');" % d, 'the buy-in dialog')
            page.type(d + ' input[name=amount]', '100')
            page.click(d + ' [data-button=ok]')
            page.wait("return cardhall.test.tables()['R%s'].seated === %d;" % (table, seat), 'the seat')

    def sent(self, page, response):
        return page.js("return window.__sent.filter(function (p) { return p.Response === '%s'; });" % response)

    @contextlib.contextmanager
    def to_act(self, table, deadline):
        """The page that has the betting buttons at `table`, with them, for a block that answers the
        turn with the game clock held (from the moment the test saw the turn)."""
        while True:
            for page in self.pages:
                b = page.js("var t = cardhall.test.tables()['R%s']; return t && t.buttons;" % table)
                if b and b.get('Button1') == 'Fold':
                    with self.server.clock_held():
                        b = page.js("var t = cardhall.test.tables()['R%s']; return t && t.buttons;" % table)
                        if b and b.get('Button1') == 'Fold':
                            yield page, b
                            return
            if time.time() > deadline:
                raise AssertionError('timed out waiting for a turn at ' + table)
            time.sleep(0.1)

    def press(self, page, table, name):
        page.click('%s .ch-action-button[data-name="%s"]' % (self.window(table), name))

    def leave(self, table):
        for page in self.pages:
            if page.js("var t = cardhall.test.tables()['R%s']; return t && t.seated;" % table):
                self.bring_forward(page, table)
                page.click('%s [data-action=leave]' % self.window(table))

    def bring_forward(self, page, table):
        """Shows `table`'s window: through the tab of the window shown, or the lobby's strip."""
        shown = page.js("return cardhall.test.shownTable();")
        if shown == 'R' + table:
            return
        if shown:
            page.click('%s .ch-table-tab[data-key="R%s"]' % (self.window_shown(page), table))
        else:
            page.click('#open_tables [data-key="R%s"]' % table)
        page.wait("return cardhall.test.shownTable() === 'R%s';" % table, 'the window of ' + table)

    def window_shown(self, page):
        return '.ch-table-window[data-table="%s"]' % page.js("return cardhall.test.shownTable().slice(1);")

    def both_sizes(self, page, name):
        # The desktop, a small laptop window and a phone held sideways (the page's viewport is 960 wide).
        for width, height in ((1280, 800), (960, 540), (960, 440)):
            page.size(width, height)
            page.shot('features_%s_%dx%d.png' % (name, width, height))
        page.size(1280, 800)

    # ------------------------------------------------------------------ tests
    def test_1_run_it_twice_with_two_players_all_in(self):
        window = self.window(TWICE)
        for page, seat in zip(self.pages, (1, 4)):
            self.open_table(page, TWICE)
            self.sit(page, TWICE, seat)
        self.wait_ring('200')

        # The boxes a seat has at this table: straddle (the table allows it), run it twice, and
        # both sit-out boxes; each reaches the table as the catalogue's packet.
        page = self.pages[0]
        for action in ('straddle', 'runtwice', 'sitout', 'sitoutblind'):
            page.wait("var b = document.querySelector('%s [data-action=%s]'); return b && b.offsetParent !== null;"
                      % (window, action), 'the %s box' % action)
        page.click('%s [data-action=straddle]' % window)
        page.wait("return window.__sent.some(function (p) { return p.Response === 'Straddle' && p.Checked === 'Yes'; });",
                  'the straddle box sent')
        page.click('%s [data-action=straddle]' % window)
        page.click('%s [data-action=sitoutblind]' % window)
        page.click('%s [data-action=sitoutblind]' % window)
        blinds = [p['Checked'] for p in self.sent(page, 'SitOut') if p['Box'] == 'SitBlind']
        self.assertEqual(blinds, ['Yes', 'No'])
        self.assertEqual(self.sent(page, 'Straddle')[-1]['Checked'], 'No')

        # Both tick run it twice: each screen marks both seats.
        for p in self.pages:
            p.click('%s [data-action=runtwice]' % window)
        for p in self.pages:
            p.wait("var s = cardhall.test.tables()['R%s'].state.Seats; return s[0].Twice && s[3].Twice;" % TWICE,
                   'both seats marked for run it twice')
            p.wait("return document.querySelectorAll('%s .ch-seat-twice').length === 2;" % window, 'the marks drawn')
            self.assertEqual(self.sent(p, 'RunItTwice')[-1]['Checked'], 'Yes')

        # The first to act moves all in, the other calls.
        deadline = time.time() + 240
        with self.to_act(TWICE, deadline) as (actor, buttons):
            # The acting seat shows its time bank; asking for it starts the clock on that seat with
            # the bank added to the turn's time.
            seat = actor.js("return cardhall.test.tables()['R%s'].seated;" % TWICE)
            bank = actor.wait("var b = document.querySelector('%s .ch-seat-turn[data-seat=\"%d\"] .ch-seat-bank'); return b && b.textContent;"
                              % (window, seat), 'the time bank on the acting seat')
            self.assertEqual(bank, '+%ss' % buttons['TimeBank'])
            self.press(actor, TWICE, 'Time')
            clock = actor.wait("var c = document.querySelector('%s .ch-seat[data-seat=\"%d\"] .ch-seat-clock'); return c && Number(c.textContent);"
                               % (window, seat), 'the clock with the time bank')
            self.assertGreater(clock, 60, 'the clock holds the turn and the bank')
            self.assertEqual(self.sent(actor, 'Button')[-1]['Button'], 'Time')
            bounds = actor.js("return cardhall.test.tables()['R%s'].bounds;" % TWICE)
            actor.type('%s .ch-bet-input' % window, str(bounds['max']))
            raised = len(self.sent(actor, 'Button'))
            self.press(actor, TWICE, buttons['Button3'])
            actor.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % raised,
                       'the raise sent')
        other = self.pages[1] if actor is self.pages[0] else self.pages[0]
        with self.to_act(TWICE, deadline) as (caller, buttons):
            self.assertIs(caller, other)
            called = len(self.sent(caller, 'Button'))
            self.press(caller, TWICE, 'Call')
            caller.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % called,
                        'the call sent')
        # Neither is dealt the next hand: the replay below is watched outside a turn (a turn closes it).
        for p in self.pages:
            p.click('%s [data-action=sitout]' % window)
            p.wait("return window.__sent.some(function (x) { return x.Response === 'SitOut' && x.Box === 'SitHand' && x.Checked === 'Yes'; });",
                   'the sit-out box sent')

        # Both are asked: the question and its two answers. Both answer Twice, the question's clock
        # held from the moment the first page shows it until both answers are sent.
        question = ("var b = cardhall.test.tables()['R%s'].buttons; return b && b.Button1 === 'Once' && b.Button3 === 'Twice';"
                    % TWICE)
        self.pages[0].wait(question, 'the run-it-twice question')
        with self.server.clock_held():
            for p in self.pages:
                p.wait(question, 'the run-it-twice question')
                p.wait("var q = document.querySelector('%s .ch-action-area .ch-question'); return q.getAttribute('data-kind') === 'twice' && q.offsetParent;"
                       % window, 'the question drawn')
            self.both_sizes(self.pages[0], 'twice_question')
            for p in self.pages:
                self.press(p, TWICE, 'Twice')
                p.wait("return window.__sent.some(function (x) { return x.Response === 'Button' && x.Button === 'Twice'; });",
                       'the answer sent')

        # Two full boards on both screens (each page's own note: the boards go with the showdown).
        boards = ("return document.querySelectorAll('%s .ch-board2 .ch-playcard:not(.ch-playcard-empty)').length === 5 &&"
                  " document.querySelectorAll('%s .ch-board:not(.ch-board2) .ch-playcard:not(.ch-playcard-empty)').length === 5;"
                  % (window, window))
        # Their pictures with the showdown held: the clock is held as soon as the first page has drawn
        # both boards, so only a machine that took the whole showdown to look misses them.
        self.pages[0].wait("return window.__twoBoards;", 'two boards', timeout=120)
        with self.server.clock_held():
            if self.pages[0].js(boards):
                self.both_sizes(self.pages[0], 'twice_boards')
            else:
                sys.stderr.write('the showdown ended before its pictures could be taken\n')
        for p in self.pages:
            p.wait("return window.__twoBoards;", 'two boards', timeout=120)

        # After the hand: the stacks on screen are the table's and the chips are all there.
        for p in self.pages:
            p.wait("var t = cardhall.test.tables()['R%s']; return t.replays > 0 && t.state.Total === 0;" % TWICE,
                   'the hand to end', timeout=120)
            state = self.table(p, TWICE)['state']
            chips = sum(decimal.Decimal(str(s['Chips'])) for s in state['Seats'] if not s['Empty'])
            self.assertEqual(chips, decimal.Decimal('200'), 'chips at the table after the hand')
            shown = p.js("""return Array.prototype.map.call(document.querySelectorAll('%s .ch-seat:not(.ch-seat-empty)'),
                              function (s) { return s.querySelector('.ch-seat-chips').textContent; });""" % window)
            self.assertEqual(len(shown), len([s for s in state['Seats'] if not s['Empty']]))

        # The replay viewer steps through the hand: deal, flop, turn, river, the second board, result.
        page = self.pages[0]
        page.click('%s .ch-table-replay' % window)
        d = page.dialog('replay')
        page.wait("return document.querySelector('%s');" % d, 'the replay viewer')
        steps = []
        for _ in range(10):
            steps.append(page.js("return document.querySelector('%s').getAttribute('data-step');" % d))
            if page.js("return document.querySelector('%s [data-button=next]').disabled;" % d):
                break
            if steps[-1] == 'twice':
                page.shot('features_replay_1280x800.png')
            page.click('%s [data-button=next]' % d)
        self.assertEqual(steps, ['deal', 'flop', 'turn', 'river', 'twice', 'result'])
        # The viewer's boards and hole cards are the record's, card by card (two letters each).
        record = page.js("return window.__replays[window.__replays.length - 1];")
        split = lambda text: [text[i:i + 2] for i in range(0, len(text), 2)]
        faces = page.js("""var d = document.querySelector('%s'), names = function (css) {
                             return Array.prototype.map.call(d.querySelectorAll(css), function (c) { return c.getAttribute('data-card'); }); };
                           return [names('.ch-replay-board:not(.ch-replay-board2) .ch-playcard'), names('.ch-replay-board2 .ch-playcard'),
                                   names('.ch-replay-seat[data-seat="1"] .ch-playcard'), names('.ch-replay-seat[data-seat="4"] .ch-playcard')];""" % d)
        self.assertEqual(faces, [split(record['Board']), split(record['Board2']), split(record['Cards'][0]), split(record['Cards'][3])])
        boards = page.js("""return [document.querySelectorAll('%s .ch-replay-board:not(.ch-replay-board2) .ch-playcard:not(.ch-playcard-empty)').length,
                                    document.querySelectorAll('%s .ch-replay-board2 .ch-playcard:not(.ch-playcard-empty)').length,
                                    document.querySelectorAll('%s .ch-replay-seat').length,
                                    document.querySelector('%s .ch-replay-totals').textContent];""" % (d, d, d, d))
        self.assertEqual(boards[:3], [5, 5, 2])
        self.assertIn('200', boards[3].replace(',', ''))
        page.shot('features_replay_result_1280x800.png')
        page.click('%s [data-button=prev]' % d)
        self.assertEqual(page.js("return document.querySelector('%s').getAttribute('data-step');" % d), 'twice')
        # A hand that ends while the viewer is open: the viewer stays where it is, and » reaches it.
        page.js("var r = JSON.parse(JSON.stringify(window.__replays[0])); r.Hand = 'next';"
                "cardhall.handlers.Replay({Command: 'Replay', Table: '%s', Type: 'R', Data: r});" % TWICE)
        where = page.js("var d = document.querySelector('%s'); return [d.getAttribute('data-hand'), d.getAttribute('data-step'),"
                        " d.querySelector('[data-button=nexthand]').disabled];" % d)
        self.assertEqual(where, [record['Hand'], 'twice', False])
        page.click('%s [data-button=nexthand]' % d)
        self.assertEqual(page.js("var d = document.querySelector('%s'); return [d.getAttribute('data-hand'), d.getAttribute('data-step')];" % d),
                         ['next', 'deal'])
        page.click('%s .ch-button-primary' % d)

        # The sound switch: the page plays the table's sounds, and none once muted (kept by the browser).
        self.assertIn('beep', page.js("return cardhall.test.sounds();"))
        page.click('%s .ch-sound-switch' % window)
        self.assertTrue(page.js("return cardhall.test.muted();"))
        self.assertEqual(page.js("return localStorage.getItem('cardhall.mute');"), '1')
        self.assertEqual(page.js("return document.querySelector('#lobby .ch-header .ch-sound-switch').getAttribute('data-muted');"),
                         'yes', 'every switch shows the same')
        heard = len(page.js("return cardhall.test.sounds();"))
        page.js("cardhall.handlers.Flop({Command: 'Flop', Table: '%s', Type: 'R', Stage: 1, Board1: 0, Board2: 0, Board3: 0});" % TWICE)
        self.assertEqual(len(page.js("return cardhall.test.sounds();")), heard)
        page.click('%s .ch-sound-switch' % window)
        self.assertFalse(page.js("return cardhall.test.muted();"))

        # Both leave and close the window; the money is where it was.
        self.leave(TWICE)
        self.wait_ring('0')
        self.assertEqual(self.total(), self.total_before, 'money is conserved')
        for p in self.pages:
            p.wait("return !cardhall.test.tables()['R%s'].seated;" % TWICE, 'the seat left')
            p.click('%s .ch-table-close' % window)
            p.wait("return !cardhall.test.tables()['R%s'] && cardhall.test.shownTable() === '';" % TWICE, 'the window closed')

    def test_2_the_chooser_picks_the_game_from_another_table(self):
        window = self.window(CHOICE)
        chooser, other = self.pages
        # Both sit at the dealer's-choice table; the first chooser is seat 1.
        self.open_table(chooser, CHOICE)
        self.sit(chooser, CHOICE, 1)
        # The chooser looks at another table meanwhile: two windows, each with its own state.
        self.open_table(chooser, TWICE)
        heard = len(chooser.js("return cardhall.test.sounds();"))
        self.open_table(other, CHOICE)
        self.sit(other, CHOICE, 3)
        tables = chooser.js("return cardhall.test.tables();")
        self.assertEqual(sorted(tables), ['R' + CHOICE, 'R' + TWICE])
        self.assertEqual(tables['R' + CHOICE]['state']['Count'], 4)
        self.assertEqual(tables['R' + TWICE]['state']['Count'], 6)
        tabs = chooser.js("return Array.prototype.map.call(document.querySelectorAll('%s .ch-table-tab'),"
                          " function (b) { return b.getAttribute('data-key'); });" % self.window(TWICE))
        self.assertEqual(sorted(tabs), ['R' + CHOICE, 'R' + TWICE])

        # The question comes to the table he does not look at: its tab asks for him. The choice's
        # clock (the turn clock) is held from the moment the test sees it until the pick is sent.
        chooser.wait("var t = cardhall.test.tables()['R%s']; return t.choice && t.choice.open;" % CHOICE, 'the game choice',
                     timeout=120)
        with self.server.clock_held():
            choice = self.table(chooser, CHOICE)['choice']
            self.assertTrue(choice and choice['open'], 'the choice still open once the clock is held: %s' % choice)
            self.assertEqual(choice['games'], ['NL Hold\'em', 'PL Omaha'], 'the games in the short names the server gives')
            self.assertIsNone(self.table(other, CHOICE)['choice'], 'only the chooser is asked')
            self.assertIn('beep', chooser.js("return cardhall.test.sounds();")[heard:], 'the question is heard at the other table')
            chooser.wait("return document.querySelector('%s .ch-table-tab-wants[data-key=\"R%s\"]');" % (self.window(TWICE), CHOICE),
                         'the tab marked')
            chooser.shot('features_tabs_1280x800.png')
            chooser.click('%s .ch-table-tab[data-key="R%s"]' % (self.window(TWICE), CHOICE))
            self.assertEqual(chooser.js("return cardhall.test.shownTable();"), 'R' + CHOICE)
            chooser.wait("return document.querySelectorAll('%s .ch-choice[data-kind=choice] .ch-choice-game').length === 2;" % window,
                         'the games drawn')
            self.both_sizes(chooser, 'choice')
            chooser.click('%s .ch-choice-game[data-choice="1"]' % window)
            picked = self.sent(chooser, 'MixedChoice')[-1]
            self.assertEqual((picked['Table'], picked['Choice']), (CHOICE, '1'))

        # The table closes the question and both screens play the game picked.
        chooser.wait("return cardhall.test.tables()['R%s'].choice === null;" % CHOICE, 'the question closed')
        for p in self.pages:
            p.wait("return cardhall.test.tables()['R%s'].game === 'omaha';" % CHOICE, 'Pot Limit Omaha at the table')
        chooser.wait("return document.querySelectorAll('%s .ch-seat-mine .ch-seat-cards .ch-playcard').length === 4;" % window,
                     'four hole cards', timeout=120)
        # The hand stands still for its pictures (nobody answers its turns).
        with self.server.clock_held():
            self.both_sizes(chooser, 'omaha')

        # Closing the other window leaves one table and no tabs.
        self.bring_forward(chooser, TWICE)
        chooser.click('%s .ch-table-close' % self.window(TWICE))
        chooser.wait("return !cardhall.test.tables()['R%s'];" % TWICE, 'the other window closed')
        self.assertEqual(chooser.js("return document.querySelectorAll('%s .ch-table-tab').length;" % window), 0)

        self.leave(CHOICE)
        self.wait_ring('0')
        self.assertEqual(self.total(), self.total_before, 'money is conserved')

    def test_3_what_players_write_shows_as_text(self):
        """Markup and script in the texts a player writes (real name, location, chat at a table and
        in the lobby, a note, a typed transfer recipient) reach the other page, and their own, as
        text: no element is made of them, no script runs, and the direction controls are gone."""
        writer, reader = self.pages[1], self.pages[0]
        hostile = '<img src=x onerror=__pwned=1><b class=pwn>'
        # The writer's account: both free texts set through the page's own packet.
        writer.js("cardhall.test.send('ChangeAccount', {RealName: %s, Location: %s, Email: 'ugo_f@example.test',"
                  " Avatar: '7', Gender: 'Unspecified'});" % (cb.json.dumps(hostile), cb.json.dumps('\u202e' + hostile)))
        writer.wait("return !!document.querySelector('#dialog_layer [data-dialog^=message]');", 'the change saved')
        self.close_dialogs(writer)
        self.open_table(reader, TWICE)
        self.open_table(writer, TWICE)
        line = hostile + '\u202egnorw sdaer'
        writer.js("cardhall.test.send('Chat', {Table: %s, Type: 'R', Text: %s});" % (cb.json.dumps(TWICE), cb.json.dumps(line)))
        writer.js("cardhall.test.send('LobbyChat', {Text: %s});" % cb.json.dumps(line))
        reader.wait("return document.body.textContent.indexOf('<b class=pwn>gnorw') >= 0;", 'the chat line as text')
        # The reader notes the writer, and asks to send chips to him (the prompt names him with his
        # real name and location) and to a typed name.
        reader.js("cardhall.test.send('PlayerNote', {Subject: 'ugo_f', Color: 0, Chat: 'Yes', Note: %s});" % cb.json.dumps(hostile))
        reader.js("cardhall.test.send('Transfer', {Action: 'Confirm', Recipient: 'ugo_f', Amount: '1', Primary: 'Yes'});")
        reader.wait("return !!document.querySelector('#dialog_layer [data-dialog=transferconfirm]');", 'the transfer prompt')
        prompt = reader.js("return document.querySelector('#dialog_layer [data-dialog=transferconfirm]').textContent;")
        self.assertIn('(%s from %s)' % (hostile, hostile), prompt)
        self.close_dialogs(reader)
        reader.js("cardhall.test.send('Transfer', {Action: 'Confirm', Recipient: %s, Amount: '1', Primary: 'Yes'});"
                  % cb.json.dumps('<b class=pwn>x'))
        reader.wait("return document.body.textContent.indexOf('Account not found for <b class=pwn>x') >= 0;", 'the typed name as text')
        for page in self.pages:
            made = page.js("return {pwn: document.querySelectorAll('.pwn').length, img: document.querySelectorAll('img[src=x]').length,"
                           " ran: typeof window.__pwned !== 'undefined',"
                           " bidi: /[\u202a-\u202e\u2066-\u2069]/.test(document.body.textContent)};")
            self.assertEqual(made, {'pwn': 0, 'img': 0, 'ran': False, 'bidi': False})
        reader.shot('features_written_texts_1280x800.png')
        self.close_dialogs(reader)
        for page in self.pages:
            page.click('%s .ch-table-close' % self.window(TWICE))

    def close_dialogs(self, page):
        """Each open dialog closed with its last button (Cancel where there is one)."""
        page.js("var d; while ((d = document.querySelector('#dialog_layer > .ch-dialog:last-child'))) {"
                "  var b = d.querySelectorAll('.ch-dialog-buttons .ch-button'); b[b.length - 1].click(); }")


def main():
    client_page_test.browser_test_main(sys.modules[__name__], cb, ct)


if __name__ == '__main__':
    main()
