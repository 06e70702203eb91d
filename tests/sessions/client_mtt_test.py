#!/usr/bin/env python3
"""A multi-table tournament of 209 bots with one player in headless Chromium, on the fast game
clock, against the real server binary (the Release build: two hundred bots are more than the
sanitizer's server plays in a CI run's minutes):

  client_mtt_test.py --binary build/release/cardhall --out build/release

The player registers through the page; 209 bots fill the tournament at tables of ten. Those at
the player's table raise at every turn and bust each other while the others play calmly, so that
the player's table is the smallest and breaks first, and the player is moved. The page plays its
seat (back when sat out, a check when it is free, a fold to a bet), and each time the server
moves the player, the page shows the new table by itself, with its level, without a reload, until
the player finishes and is told the place. Money is conserved: the accounts and the house hold
what they held before. The table after the last move goes to --out (mtt_moved.png)."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser and the accounts of those tests)
import client_page_test  # noqa: E402  (the server fixture and the test main)
import client_tourney_test as ct  # noqa: E402  (the bots and the page's own player)

ARGS = None
ROOM = client_page_test.cardhall_room
WAIT = 60
RUN_WAIT = 420  # from the start to the player's finish, on a loaded machine
CUP = 'Big Field'
PLAYER = ('mia_m', 'mia-password', '100')
BOTS = tuple('bot_m%03d' % n for n in range(1, 210))
# 210 at tables of ten (entrants a multiple of the seats): 21 tables that break one after another
# as the bots bust each other.
TOURNEY = ct.RINGBOTS.tourney_settings(
    Seats=10, MaxEntrants=210, StartFull='Yes', StartMin=2, StartingChips=3000, TurnClock=60, TurnWarning=10,
    BankClock=0, DisconBank=0, LevelDuration=2, BreakTime=0, PlayerChopMax=0,
    Blinds='25/50/0, 50/100/0, 75/150/0, 100/200/0, 150/300/0, 200/400/0, 300/600/0, 400/800/0, '
           '600/1200/0, 800/1600/0, 1000/2000/0, 1500/3000/0')
SETTINGS = {}  # no tab of its own for sit-and-gos: the tournament is on the tournaments' tab
# Ten game seconds a real one: a level of two minutes takes twelve real seconds; the game clock
# stands while the page takes its turn.
SPEED = 10


class ClientMtt(ct.TourneyRoom):
    @classmethod
    def setUpClass(cls):
        bots = tuple((name, ct.RINGBOTS.PASSWORD, '100') for name in BOTS)
        cls.root, cls.server = cb.open_room('cardhall-mtt-', SETTINGS, (PLAYER,) + bots, {CUP: TOURNEY},
                                            ROOM.add_tournaments, speed=SPEED)
        cls.bots = None
        cls.data = cls.server.data
        cls.page = cb.Browser('mtt browser')
        cls.pages = [cls.page]
        cls.page.driver.set_script_timeout(120)
        cls.page.open(cls.server.url())
        cls.page.size(1280, 800)
        cls.page.log_in(PLAYER[0], PLAYER[1])
        cls.page.js("window.__loaded = 'once';")
        cls.page.player = PLAYER[0]

    def test_the_page_follows_its_player_from_table_to_table(self):
        page = self.page
        total = self.total()
        page.select_tourney('tournaments', CUP, 'the tournament')
        page.click(page.open_register('the tournament') + ' [data-button=ok]')
        page.wait_registered()

        # The page plays its seat by itself (back when sat out, a check when free, a fold to a bet);
        # the bots fill the tournament and play calmly (checks and calls), except at the player's
        # table (below).
        page.js(ct.AUTOPLAY, ['Ready', 'Check', 'Fold'])
        # The page's turns hold the game clock (ct.TurnHolder): a loaded machine's page is not sat out.
        type(self).bots = ct.Bots(self.server, BOTS, CUP, vote=False, rebuy_rate=0.0, aggression=0.0,
                                  turns_of=([PLAYER[0]], ['%s - Table %d' % (CUP, n) for n in range(1, 22)]))
        self.bots.start()

        seated = []   # the tables the page showed its player seated at, in order
        followed = 0  # moves after which the page showed the new table by itself, with its level
        moved = None  # the table of a move that has not shown its level yet
        deadline = time.time() + RUN_WAIT
        while True:
            a = page.js("var a = window.__auto; return {done: a.done, last: a.last, error: a.error, noLevel: Object.keys(a.noLevel)};")
            self.assertFalse(a['error'], "the page's player stopped")
            if a['done']:
                break
            self.assertLess(time.time(), deadline, 'the player did not finish in time; tables: %s' % seated)
            t = a['last'] or {}
            if t.get('seated') and t.get('byServer') and (not seated or seated[-1] != t['name']):
                if seated:
                    moved = t['name']
                seated.append(t['name'])
            # The strip of a table shows the level at once, not at the next level's start: the page
            # (which notes it as it plays) was never dealt a hand at a table whose strip lacked it.
            self.assertEqual(a['noLevel'], [], 'cards dealt before the level showed; tables: %s' % seated)
            if moved and t.get('name') == moved and t.get('level'):
                followed += 1
                moved = None
                with self.server.clock_held():
                    page.shot('mtt_moved.png')
            if seated:
                # The bots at the player's table raise at every turn: they bust each other while the
                # rest of the field keeps its players, so the table is the smallest when the first
                # table breaks, and the player (who folds to a bet) is moved. At the next table they
                # blind the player out.
                for bot in self.bots.bots:
                    if bot.table == seated[-1]:
                        bot.aggression = 1.0
            time.sleep(0.2)
        sys.stderr.write('tables of the player: %s\n' % seated)
        self.assertGreaterEqual(followed, 1, 'the player was moved and the page followed: %s' % seated)
        self.assertEqual(page.js("return window.__loaded;"), 'once', 'the page was never reloaded')
        open_tables = page.js("var t = cardhall.test.tables(); return Object.keys(t).filter(function (k) {"
                              " return t[k].type === 'T' && t[k].byServer; });")
        self.assertLessEqual(len(open_tables), 1, 'the page keeps only the table the player sits at last')
        results = page.js("return cardhall.test.results();")
        self.assertTrue(results)
        self.assertIn('#%d' % results[-1]['place'], results[-1]['text'])

        # The bots play on to the end (or are stopped with the room); money is never made or lost.
        self.bots.stop()
        type(self).bots = None
        deadline = time.time() + WAIT
        while self.total() != total:
            self.assertLess(time.time(), deadline, 'money is conserved across the run')
            time.sleep(0.2)
        self.assertEqual(ROOM.integrity(self.data), 'ok')


def main():
    client_page_test.browser_test_main(sys.modules[__name__], cb, ct)


if __name__ == '__main__':
    main()
