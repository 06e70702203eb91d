#!/usr/bin/env python3
"""A rebuy tournament's ways in and extra chips, in headless Chromium against the real server binary:

  client_tourney_buyins_test.py --binary build/asan/cardhall --out build/asan

Two players on their pages: ann holds the tournament's ticket and registers with it through the
price dialog (her balance is not touched, the ticket is gone), ben pays; ben then starts it with its
start code from the lobby. At the table ben buys a rebuy through the table's chips control and its
dialog, and when the rebuy period ends ann takes the add-on that the break offers in its own dialog.
A guest who watches the table while the tournament stands paused sees its level and clock at once.
The table's empty seats are no one's to take. Money is conserved: the accounts and the house hold
what they held before. Screenshots of the tournament lobby and of the table on a phone in landscape
(844x390), where its strip keeps to a phone's sizes, go to --out (tourney_phone_*.png,
tourney_watched_*.png), and of the empty seats at three sizes (tourney_empty_seats_*.png)."""
import decimal
import json
import os
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser and the accounts of those tests)
import client_page_test  # noqa: E402  (the server fixture and the test main)
import client_room_test  # noqa: E402  (a phone's rules, and what may lie over a seat)

ARGS = None
ROOM = client_page_test.cardhall_room
WAIT = 90
RUN_WAIT = 180  # under the sanitizer on a loaded machine; each wait ends when its condition holds
CUP = 'Rebuy Cup'
TICKET = 'GoldSeat'
CODE = '4242'
API_PASSWORD = 'api-password'
PLAYERS = (('ann_b', 'ann-password', '100'), ('ben_b', 'ben-password', '100'))
PHONE = (844, 390)
# A rebuy period of the first level (two game minutes), a threshold above any stack so the rebuy
# is never refused for a won hand, one rebuy each and an add-on at the break that ends the period.
TOURNEY = {'GameID': CUP, 'GameType': "No Limit Hold'em", 'Seats': '6', 'MaxEntrants': '6', 'StartFull': 'No',
           'StartCode': CODE, 'Ticket': TICKET, 'BuyIn': '10', 'EntryFee': '1', 'StartingChips': '1000',
           'RebuyLevels': '1', 'MaxRebuys': '1', 'Threshold': '100000', 'RebuyCost': '10', 'RebuyFee': '1',
           'AddOnChips': '1500', 'TurnClock': '120', 'TurnWarning': '10', 'BankClock': '0', 'DisconBank': '0',
           'LevelDuration': '2', 'BreakTime': '0', 'Blinds': '10/20/0, 20/40/0, 30/60/0, 50/100/0, 100/200/0'}
# Two game seconds a real one: the first level (the rebuy period) takes a real minute once the
# tournament is resumed, and the add-on's break (a game minute) half a real one. The tournament is
# paused from its start until ben's rebuy is made, however long the pages take to get there; the
# game clock is held from the moment the test sees the add-on's offer until ann has taken it, and
# while the test takes its pictures of the table.
SPEED = 2


def add_cup(data, tournaments):
    """The tournament, and ann's copy of its ticket in her account."""
    ROOM.add_tournaments(data, tournaments)
    db = sqlite3.connect(os.path.join(data, 'Accounts.db'))
    db.execute('UPDATE Players SET Tickets = ? WHERE Player = ?', (TICKET, 'ann_b'))
    db.commit()
    db.close()


def stored_account(data, name):
    """A player's stored balance and tickets."""
    db = sqlite3.connect('file:%s?mode=ro' % os.path.join(data, 'Accounts.db'), uri=True, timeout=30)
    try:
        balance, tickets = db.execute('SELECT Balance, Tickets FROM Players WHERE Player = ?', (name,)).fetchone()
    finally:
        db.close()
    return decimal.Decimal(str(balance)), tickets or ''


class ClientTourneyBuyIns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.server = cb.open_room('cardhall-buyins-', ROOM.api_settings(API_PASSWORD), PLAYERS, {CUP: TOURNEY}, add_cup, speed=SPEED)
        cls.data = cls.server.data
        cls.pages = []
        for name, password, _ in PLAYERS:
            page = cb.Browser('buy-ins browser ' + name)
            cls.pages.append(page)
            page.driver.set_script_timeout(120)
            # Quiet pages: nothing here listens, and a headless page's sounds only cost it time.
            page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                        {'source': "try { localStorage.setItem('cardhall.mute', '1'); } catch (e) {}"})
            page.open(cls.server.url())
            page.size(1280, 800)
            page.log_in(name, password)
            page.player = name

    @classmethod
    def tearDownClass(cls):
        cb.close_room(cls.server, cls.root, *[page.quit for page in cls.pages])

    # ------------------------------------------------------------------ helpers
    def step(self, what):
        """Where the test is, with the seconds since it began (read in a log of a run that failed)."""
        sys.stderr.write('[%6.1f s] %s\n' % (time.time() - self.began, what))
        sys.stderr.flush()

    def total(self):
        players, house = ROOM.stored_money(self.data)
        return sum(players.values()) + sum(house.values())

    def balance(self, name):
        return stored_account(self.data, name)[0]

    def wait_balance(self, name, value, what):
        deadline = time.time() + WAIT
        while self.balance(name) != value:
            self.assertLess(time.time(), deadline, '%s: %s (balance %s)' % (name, what, self.balance(name)))
            time.sleep(0.2)

    def phone_shot(self, page, name, table=None, stats=False):
        """The page on a phone in landscape (and a table's window also upright): nothing runs off its
        side. At a table (the window of `table`) no text is under 14 pixels and no control under 40,
        with its statistics shown too (`stats`: the table has sent them), and held sideways nothing
        lies over a seat."""
        window = '.ch-table-window[data-table="%s"]' % table
        for size, layout, suffix in ((PHONE, 'short', ''), (PHONE[::-1], 'tall', '_upright'))[:2 if table else 1]:
            page.size(*size)
            if table:
                page.wait("var w = document.querySelector(%s); return w && w.getAttribute('data-layout') === '%s';"
                          % (json.dumps(window), layout), 'the phone\'s layout')
            page.shot('tourney_phone_%s%s.png' % (name, suffix))
            # Nothing of the page runs off the side of the phone's screen.
            overflow = page.js("return document.documentElement.scrollWidth - window.innerWidth;")
            self.assertLessEqual(overflow, 0, '%s: the page is wider than the phone' % name)
            if not table:
                continue
            rules = page.js(client_room_test.PHONE_RULES, table)
            self.assertEqual((rules['small'], rules['tiny']), ([], []), '%s%s: controls and texts on a phone' % (name, suffix))
            if layout == 'short':
                self.assertEqual(page.js(client_room_test.OVERLAPS, table), [], '%s: nothing over a seat' % name)
            if not stats:
                continue
            # The statistics, from the strip's switch (in the head when sideways), in a phone's sizes too.
            switch = window + (' .ch-table-stats' if layout == 'short' else ' .ch-trny-stats-switch')
            self.press(page, switch)
            page.wait("var s = document.querySelector(%s); return s.style.display === 'block' && s.textContent;"
                      % json.dumps(window + ' .ch-trny-stats'), 'the statistics')
            page.shot('tourney_phone_%s%s_stats.png' % (name, suffix))
            rules = page.js(client_room_test.PHONE_RULES, table)
            self.assertEqual((rules['small'], rules['tiny']), ([], []), '%s%s: the statistics on a phone' % (name, suffix))
            self.press(page, switch)
        page.size(1280, 800)

    def api(self, command):
        answer = self.server.api(API_PASSWORD, command, Name=CUP)
        return answer.get('Result') == 'Ok', answer

    def pause_tourney(self):
        """The tournament paused through the API (asked again until its state lets it pause)."""
        deadline = time.time() + WAIT
        while True:
            paused, answer = self.api('TournamentsPause')
            if paused:
                return
            self.assertLess(time.time(), deadline, 'the tournament was not paused: %s' % answer)
            time.sleep(0.05)

    def press(self, page, css):
        self.assertTrue(page.js("var b = document.querySelector(arguments[0]); if (b) b.click(); return !!b;", css), css)

    def play_turn(self, page):
        """Answers the page's buttons: Ready, else check or call."""
        t = page.shown_table()
        if not t or not t['seated']:
            return t
        buttons = t['buttons'] or {}
        names = [buttons.get('Button%d' % i, '') for i in range(1, 5)]
        for choice in ('Ready', 'Check', 'Call'):
            if choice in names:
                page.js("var b = document.querySelector(arguments[0]); if (b) b.click();",
                        '.ch-table-window[data-table="%s"] .ch-action-button[data-name="%s"]' % (t['name'], choice))
                break
        return t

    def wait_playing(self, done, what):
        """Until done() holds, the pages answer their turns (a hand goes on meanwhile)."""
        deadline = time.time() + RUN_WAIT
        while not done():
            self.assertLess(time.time(), deadline, what)
            for page in self.pages:
                page.close_messages()
                self.play_turn(page)
            time.sleep(0.1)

    # ------------------------------------------------------------------ the test
    def test_a_ticket_a_start_code_a_rebuy_and_an_add_on_through_the_page(self):
        self.began = time.time()
        total = self.total()
        ann, ben = self.pages
        for page in self.pages:
            page.select_tourney('tournaments', CUP, 'the tournament')

        # ann holds the ticket: the dialog offers it first, and registering with it costs nothing.
        d = ann.open_register('the tournament')
        self.assertIn(TICKET, ann.js("return document.querySelector('%s .ch-register-ticket').textContent;" % d))
        self.assertEqual(ann.js("return document.querySelector('%s select[name=pay]').value;" % d), 'ticket')
        ann.click(d + ' [data-button=ok]')
        ann.wait_registered()
        self.assertEqual(stored_account(self.data, 'ann_b'), (100, ''), 'the ticket was taken, not the balance')
        # ben has no ticket and pays the buy-in and the fee.
        d = ben.open_register('the tournament')
        self.assertFalse(ben.js("return !!document.querySelector('%s select[name=pay]');" % d))
        ben.click(d + ' [data-button=ok]')
        ben.wait_registered()
        self.wait_balance('ben_b', 89, 'the buy-in and the fee paid')
        self.assertEqual(self.total(), total, 'registrations move money, they do not make or lose it')
        ann.wait("return cardhall.test.tourney().waiting.length === 2;", 'both entrants listed')
        self.phone_shot(ann, 'lobby')
        self.step('both registered')

        # A wrong start code is refused with its message; the right one starts the tournament. It is
        # held in its start until the rebuy is made: the game clock is held from before the code until
        # the pause is in, so the start's countdown cannot end and a hand be dealt before it (a rebuy
        # waits for the hand that holds the player's cards, and a paused hand never ends).
        with self.server.clock_held():
            for code, started in (('1111', False), (CODE, True)):
                ben.wait("return $('#startcode_button').is(':visible');", 'the start code button')
                ben.click('#startcode_button')
                d = ben.dialog('startcode')
                ben.wait("return document.querySelector('%s input[name=code]');" % d, 'the start code dialog')
                ben.type(d + ' input[name=code]', code)
                ben.click(d + ' [data-button=ok]')
                if not started:
                    ben.wait("return !!document.querySelector('#dialog_layer [data-dialog^=message]');", 'the refusal')
                    ben.close_messages()
            # Paused in its start: the level's clock stands while it is paused.
            self.pause_tourney()
        for page in self.pages:
            page.wait("var t = cardhall.test.tables(); return Object.keys(t).some(function (k) {"
                      " return t[k].type === 'T' && t[k].seated && t[k].byServer; });", 'the table of ' + page.player, RUN_WAIT)

        self.step('started')

        # Paused before its first deal: the first level stands whole (two minutes), held.
        t = ben.shown_table()
        self.assertEqual(ben.wait("var t = cardhall.test.tables()[%s], n = document.querySelector(%s);"
                                  " return t && t.level && n && n.textContent && [n.textContent, t.paused];"
                                  % (json.dumps('T' + t['name']), json.dumps('.ch-table-window[data-table="%s"] .ch-trny-level'
                                                                              % t['name'])), 'the level'),
                         ['Level 1 - 2:00', True])
        # Two players at a table of six: the four empty seats are no one's to take at a tournament's
        # table (no "+", no button, a click asks for nothing), at every size.
        window = '.ch-table-window[data-table="%s"]' % t['name']
        empty = ("var e = document.querySelectorAll(%s); return e.length === 4 && Array.prototype.map.call(e, function (s) {"
                 " return [s.classList.contains('ch-seat-open'), s.getAttribute('role'),"
                 " getComputedStyle(s.querySelector('.ch-seat-number'), '::before').content]; });"
                 % json.dumps(window + ' .ch-seat-empty'))
        self.assertEqual(ben.wait(empty, 'the empty seats'), [[False, None, 'none']] * 4)
        ben.js("document.querySelectorAll(%s).forEach(function (s) { s.click(); });" % json.dumps(window + ' .ch-seat-empty'))
        self.assertFalse(ben.js("return !!document.querySelector('#dialog_layer [data-dialog=buyin]');"))
        for width, height in ((1280, 800), PHONE, PHONE[::-1]):
            ben.size(width, height)
            ben.shot('tourney_empty_seats_%dx%d.png' % (width, height))
            self.assertEqual(ben.js(empty), [[False, None, 'none']] * 4)
        ben.size(1280, 800)

        # ben's rebuy through the table's chips control and its dialog, while the tournament is paused.
        ben.wait("return $('.ch-table-window[data-table=\"%s\"] [data-action=addchips]').is(':visible');" % t['name'],
                 'the chips control at the tournament table')
        ben.click('.ch-table-window[data-table="%s"] [data-action=addchips]' % t['name'])
        d = ben.dialog('rebuy')
        ben.wait("return document.querySelector('%s [data-button=ok]');" % d, 'the rebuy dialog')
        # A table's message may open over it meanwhile: the dialog's own button is pressed.
        self.press(ben, d + ' [data-button=ok]')
        self.wait_playing(lambda: self.balance('ben_b') == 78, 'the rebuy was not made')

        self.step('rebuy made')
        resumed, answer = self.api('TournamentsResume')
        self.assertTrue(resumed, answer)
        ann.wait("var k = cardhall.test.shownTable(), t = k && cardhall.test.tables()[k];"
                 " return t && t.state && t.level && (t.stats || []).length;", 'the table in its level with its statistics')
        with self.server.clock_held():
            self.phone_shot(ann, 'table', ann.shown_table()['name'], stats=True)
        # The rebuy period ends with a break that offers the add-on: ann takes it in its dialog, the
        # break's clock held meanwhile.
        d = ann.dialog('addon')
        offered = "return !!document.querySelector('%s [data-button=ok]');" % d
        self.wait_playing(lambda: ann.js(offered), 'no add-on offered')
        with self.server.clock_held():
            self.assertTrue(ann.js(offered), 'the add-on still offered once the clock is held')
            self.phone_shot(ann, 'addon')
            self.step('add-on offered')
            self.press(ann, d + ' [data-button=ok]')
            self.wait_balance('ann_b', 89, 'the add-on paid')
        self.assertEqual(self.balance('ben_b'), 78, 'ben took no add-on')

        self.step('add-on paid')
        # The table counts both purchases in the players' own statistics.
        for page, line in ((ben, 'Rebuys:'), (ann, 'Add-ons:')):
            self.wait_playing(lambda: page.js(
                "var k = cardhall.test.shownTable(), t = cardhall.test.tables()[k];"
                " return (t.stats || []).some(function (l) { return /^%s\\s+1$/.test(l); });" % line),
                '%s %s 1' % (page.player, line))
        # Paused again, the tournament's tables begin no hand, so they tell their viewers nothing of the
        # level: a guest who watches the table now sees its level and its standing clock at once all
        # the same.
        self.pause_tourney()
        ann.wait("var k = cardhall.test.shownTable(), t = k && cardhall.test.tables()[k]; return t && t.level && t.paused;",
                 'the pause at the table', RUN_WAIT)
        watcher = cb.Browser('buy-ins watcher')
        try:
            watcher.open(self.server.url())
            watcher.size(1280, 800)
            watcher.select_tourney('tournaments', CUP, 'the tournament')
            watcher.wait("return document.querySelector('#trny_card_tables .ch-trny-table');", 'its table in the lobby')
            watcher.click('#trny_card_tables .ch-trny-table')
            level = watcher.wait("var k = cardhall.test.shownTable(), t = k && cardhall.test.tables()[k];"
                                 " var n = t && document.querySelector('.ch-table-window[data-table=\"' + t.name + '\"] .ch-trny-level');"
                                 " return t && t.state && !t.seated && n && n.textContent && [t.level, t.paused, n.textContent, t.name];",
                                 'the level at the watched table')
            self.assertGreaterEqual(level[0], 1)
            self.assertTrue(level[1], 'the clock stands')
            self.assertRegex(level[2], r'^Level %d - \d+:\d\d$' % level[0])
            watcher.shot('tourney_watched_1280x800.png')
            self.phone_shot(watcher, 'watched', level[3])
        finally:
            watcher.quit()
        resumed, answer = self.api('TournamentsResume')
        self.assertTrue(resumed, answer)
        deadline = time.time() + WAIT
        while self.total() != total:
            self.assertLess(time.time(), deadline, 'money is conserved')
            time.sleep(0.2)
        self.assertEqual(ROOM.integrity(self.data), 'ok')
        for page in self.pages:
            self.assertEqual(page.errors(), [], page.player)


def main():
    client_page_test.browser_test_main(sys.modules[__name__], cb)


if __name__ == '__main__':
    main()
