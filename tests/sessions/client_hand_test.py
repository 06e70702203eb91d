#!/usr/bin/env python3
"""Two players play hands through the table window in two headless Chromium pages against the real
server binary.

  client_hand_test.py --binary build/asan/cardhall --out build/asan

Both log in through the page, open the same No Limit Hold'em table from the lobby, take a seat and
buy in through the dialog, then play hands with the action buttons only: raises through the
slider (moved with the keyboard) and through the amount field, calls, checks and folds, and a
pre-action box; one page's socket drops in the middle of its turn and the page gets the same cards
and buttons back. After every hand the stacks on both screens equal the table's own "Table" packet,
and in the end the stored balances plus the house's accounts are what they were. Screenshots of a
hand in progress and of a showdown at 1280x800 and 960x540 go to --out (table_hand_*.png)."""
import decimal
import os
import shutil
import sys
import tempfile
import time
import unittest

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser and the accounts of those tests)
import client_page_test  # noqa: E402  (the server fixture)
import client_table_test as ct  # noqa: E402  (the games and the stored money)

ARGS = None
WAIT = 60  # a hand under the sanitizer on a loaded machine takes its time; each wait ends when its condition holds
TABLE = 'Heads Up'
PLAYERS = (('hana_h', 'hana-password', '1000'), ('ivo_h', 'ivo-password', '1000'))
GAMES = {TABLE: {'GameID': TABLE, 'AutoStart': 'Yes', 'Seats': '6', 'GameType': 'No Limit Hold\'em', 'SmallBlind': '1',
                 'BigBlind': '2', 'BuyInMin': '40', 'BuyInMax': '200', 'BuyInDef': '100', 'TurnClock': '90',
                 'TurnWarning': '15', 'RakePercent': '0'}}
# The showdown stays on the table a few seconds, long enough for the screenshots.
SETTINGS = {'ShowdownSeconds': '6'}

# Records what the page sends, every Table packet it receives and the hands dealt (Deal).
RECORD = ct.RECORD_SENT + """
window.__tables = [];
window.__hands = [];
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
    cardhall.handlers.PotAward = function (p) { window.__awarded = window.__hands.length; return award(p); };
    var buttons = cardhall.handlers.Buttons;
    window.__buttons = 0;
    cardhall.handlers.Buttons = function (p) { window.__buttons++; return buttons(p); };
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


class ClientHand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='cardhall-hand-')
        first = client_page_test.Server(cls.root, SETTINGS)
        first.stop()
        cb.add_players(first.data, PLAYERS)
        ct.add_games(first.data, GAMES)
        cls.server = client_page_test.Server(cls.root, {})
        cls.data = cls.server.data
        cls.pages = [cb.Browser('hand browser 1'), cb.Browser('hand browser 2')]

    @classmethod
    def tearDownClass(cls):
        try:
            for page in cls.pages:
                page.quit()
        finally:
            code = cls.server.stop()
            shutil.rmtree(cls.root, ignore_errors=True)
        if code != 0:
            raise RuntimeError('the server exited with %s:\n%s' % (code, ''.join(cls.server.lines())))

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

    def total(self):
        players, house = ct.stored_money(self.data)
        return sum(players.values()) + sum(house.values())

    def window(self):
        return '.ch-table-window[data-table="%s"]' % TABLE

    def enter(self, page, name, password, seat):
        page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORD})
        page.open(self.server.url())
        page.size(1280, 800)
        page.click('#login_button')
        d = page.dialog('login')
        page.wait("return document.querySelector('%s input[name=player]');" % d, 'the login dialog')
        page.type(d + ' input[name=player]', name)
        page.type(d + ' input[name=password]', password)
        page.click(d + ' [data-button=login]')
        page.wait("return cardhall.test.player() === '%s';" % name, 'the login of ' + name)
        page.wait("return document.querySelector('#games_body tr[data-id=\"%s\"]');" % TABLE, 'the table in the lobby')
        self.click(page, '#games_body tr[data-id="%s"]' % TABLE)
        page.click('#observe_button')
        page.wait("var t = cardhall.test.tables()['R%s']; return t && t.state;" % TABLE, 'the table window')
        self.click(page, '%s .ch-seat[data-seat="%d"]' % (self.window(), seat))
        d = page.dialog('buyin')
        page.wait("return document.querySelector('%s input[name=amount]');" % d, 'the buy-in dialog')
        page.type(d + ' input[name=amount]', '100')
        page.click(d + ' [data-button=ok]')
        page.wait("return cardhall.test.tables()['R%s'].seated === %d;" % (TABLE, seat), 'the seat of ' + name)

    def table(self, page):
        return page.js("return cardhall.test.tables()['R%s'];" % TABLE)

    def to_act(self, deadline):
        """The page whose player has the hand's buttons now, with them."""
        while True:
            for page in self.pages:
                buttons = page.js("var t = cardhall.test.tables()['R%s']; return t && t.buttons;" % TABLE)
                if buttons and buttons.get('Button1') == 'Fold':
                    return page, buttons
                if buttons and buttons.get('Button1') == 'Muck' and buttons.get('Button3') == 'Show':
                    # The winner of an uncontested pot shows his cards.
                    self.press(page, 'Show')
                    self.shown = True
            if time.time() > deadline:
                raise AssertionError('timed out waiting for a turn')
            time.sleep(0.1)

    def press(self, page, name):
        self.click(page, '%s .ch-action-button[data-name="%s"]' % (self.window(), name))

    def sent_buttons(self, page):
        return page.js("return window.__sent.filter(function (p) { return p.Response === 'Button'; });")

    def hand_over(self, page, count):
        """The Table packet that closes hand `count` (after its pot award: no cards, no pots, no bets)."""
        return page.js("return (%s)(%d);" % (HAND_OVER, count))

    def own_faces(self, page):
        return page.js("""return Array.prototype.map.call(document.querySelectorAll('%s .ch-seat-mine .ch-seat-cards .ch-playcard'),
                          function (c) { return c.getAttribute('data-card'); }).filter(function (c) { return c !== 'back'; });"""
                       % self.window())

    def wait_ring(self, amount):
        """Accounts.db once the house's ring account holds `amount` (the writer stores in its own time)."""
        deadline = time.time() + WAIT
        while True:
            players, house = ct.stored_money(self.data)
            if house.get('RingAccount') == amount:
                return players, house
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
          return out;""" % ((self.window(),) * 8))
        self.assertEqual(out, [], 'the hand fits %dx%d' % (width, height))

    # ------------------------------------------------------------------ the test
    def test_two_players_play_hands_through_the_buttons(self):
        for page in self.pages:
            page.errors()
        total_before = self.total()
        self.enter(self.pages[0], PLAYERS[0][0], PLAYERS[0][1], 1)
        self.enter(self.pages[1], PLAYERS[1][0], PLAYERS[1][1], 4)
        self.wait_ring(decimal.Decimal('200'))

        plans = ['slider', 'typed', 'preaction', 'reconnect', 'slider']
        self.raised = self.ticked = self.dropped = 0
        self.shown = False
        shots = {'hand': False, 'showdown': False}
        raised_to = []
        for number, plan in enumerate(plans, 1):
            deadline = time.time() + 240
            seen_hand = False
            while True:
                over = self.hand_over(self.pages[0], number)
                if over:
                    break
                try:
                    page, buttons = self.to_act(min(deadline, time.time() + 2))
                except AssertionError:
                    if time.time() > deadline:
                        raise AssertionError('hand %d (%s) did not end' % (number, plan))
                    if not shots['showdown'] and self.showing_down():
                        self.both_sizes('showdown', self.pages[0])
                        shots['showdown'] = True
                    continue
                seen_hand = True
                self.act(page, buttons, plan, number, raised_to, shots)
            self.assertTrue(seen_hand or number > 1, 'the first hand offered buttons')
            # The stacks on both screens equal the table's own packet at the end of the hand: the
            # ones the page kept from the hand's packets as well as the ones it draws from the Table.
            for page in self.pages:
                over = page.wait("return (%s)(%d);" % (HAND_OVER, number), 'the end of hand %d' % number)
                want = sorted((i + 1, c) for i, c in enumerate(over['Chips']) if over['Player'][i])
                self.assertEqual(sum(decimal.Decimal(str(c)) for _, c in want), decimal.Decimal('200'), 'chips at the table')
                wanted = [[s, screen_money(c)] for s, c in want]
                self.assertEqual(sorted(over['__before']), wanted, 'hand %d: the stacks kept through the hand' % number)
                self.assertEqual(sorted(over['__after']), wanted, 'hand %d: the stacks drawn' % number)
        self.assertTrue(shots['hand'] and shots['showdown'], 'a hand in progress and a showdown were seen: %s' % shots)
        self.assertIn('12', raised_to, 'the typed raise went out as typed')
        self.assertTrue(self.shown, 'the winner of the folded hand was offered Show and Muck')
        self.assertEqual(self.dropped, 4, 'a socket dropped in the middle of a turn')

        # What the panels say: the dealer's lines in the chat, the history of the hands.
        chat = self.pages[0].js("return document.querySelector('%s .ch-log-chat').textContent;" % self.window())
        self.assertIn('Starting Hand #', chat)
        self.pages[0].click('%s .ch-log-tab[data-log="history"]' % self.window())
        history = self.pages[0].js("return document.querySelector('%s .ch-log-history').textContent;" % self.window())
        for part in ('** Hole Cards **', 'raises to', 'Hand #'):
            self.assertIn(part, history)
        self.pages[0].shot('table_hand_history_1280x800.png')
        for page in self.pages:
            for packet in self.sent_buttons(page):
                self.assertRegex(packet['Amount'], r'^\d+(\.\d+)?$', 'amounts go out as plain numbers')

        # Both leave; their stacks go back and the money is where it was.
        for page in self.pages:
            page.click('%s [data-action=leave]' % self.window())
        players, house = self.wait_ring(decimal.Decimal('0'))
        self.assertEqual(self.total(), total_before, 'money is conserved')
        self.assertEqual(players[PLAYERS[0][0]] + players[PLAYERS[1][0]], decimal.Decimal('2000'))
        for page in self.pages:
            self.assertEqual(page.errors(), [], 'no script or console error')

    def showing_down(self):
        return self.pages[0].js("""
          var w = document.querySelector('%s');
          return !!w.querySelector('.ch-seat-won') && w.querySelectorAll('.ch-seat-cards .ch-playcard:not([data-card=back])').length >= 4;"""
                                % self.window())

    def act(self, page, buttons, plan, number, raised_to, shots):
        window = self.window()
        other = self.pages[1] if page is self.pages[0] else self.pages[0]
        sent = len(self.sent_buttons(page))
        raise_name = buttons.get('Button3')
        if plan in ('slider', 'typed') and raise_name in ('Raise', 'Bet') and self.raised != number:
            self.raised = number
            bounds = page.js("return cardhall.test.tables()['R%s'].bounds;" % TABLE)
            self.assertFalse(bounds['fixed'], 'no limit gives a range')
            page.wait("return getComputedStyle(document.querySelector('%s .ch-bet-controls')).display === 'flex';" % window,
                      'the bet controls')
            if plan == 'slider':
                slider = page.driver.find_element(By.CSS_SELECTOR, '%s .ch-bet-slider' % window)
                slider.send_keys(Keys.ARROW_RIGHT * 6)
                amount = page.js("return document.querySelector('%s .ch-bet-input').value;" % window)
                want = decimal.Decimal(str(bounds['min'])) + 6 * decimal.Decimal(str(bounds['step']))
                self.assertEqual(decimal.Decimal(amount), want)
            else:
                page.type('%s .ch-bet-input' % window, '12')
                amount = '12'
            caption = page.js("return document.querySelector('%s .ch-action-button[data-name=\"%s\"]').textContent;"
                              % (window, raise_name))
            self.assertIn(amount, caption.replace(',', ''))
            if not shots['hand']:
                self.both_sizes('progress', page)
                shots['hand'] = True
            self.press(page, raise_name)
            raised_to.append(amount)
            page.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % sent,
                      'the raise sent')
            self.assertEqual(self.sent_buttons(page)[-1]['Amount'], amount)
            if plan == 'typed':
                # The other player folds to the typed raise.
                other_page, _ = self.to_act(time.time() + WAIT)
                self.assertIs(other_page, other)
                self.press(other_page, 'Fold')
            return
        if plan == 'reconnect' and self.dropped != number:
            # The page's socket drops in the middle of the turn: the page takes its session over
            # again, and the table gives it the same cards and buttons.
            self.dropped = number
            faces = self.own_faces(page)
            self.assertEqual(len(faces), 2, 'the hole cards show before the drop')
            count = page.js("return window.__buttons;")
            page.js("cardhall.test.dropSocket();")
            page.wait("return cardhall.state() !== 'open';", 'the socket to drop')
            page.wait("return cardhall.state() === 'open' && window.__buttons > %d;" % count, 'the buttons again after the reconnect')
            page.wait("return document.querySelector('%s .ch-action-button[data-name=\"%s\"]');" % (window, buttons.get('Button2')),
                      'the buttons drawn again')
            self.assertEqual(self.own_faces(page), faces, 'the same cards after the reconnect')
            self.assertEqual(page.js("return cardhall.test.tables()['R%s'].buttons.Button2;" % TABLE), buttons.get('Button2'))
        if plan == 'preaction' and self.ticked != number:
            # The other player ticks "Call any" (or "Call any / Check") before his turn; his turn then
            # answers itself without a click.
            if other.js("return !!document.querySelector('%s .ch-preactions [data-pre=callany]');" % window):
                self.ticked = number
                other.click('%s .ch-preactions [data-pre=callany]' % window)
                before = len(self.sent_buttons(other))
                self.press(page, buttons.get('Button2'))
                other.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;"
                           % before, 'the pre-action answered the turn')
                self.assertIn(self.sent_buttons(other)[-1]['Button'], ('Call', 'Check'))
                return
        self.press(page, buttons.get('Button2'))
        page.wait("return window.__sent.filter(function (p) { return p.Response === 'Button'; }).length > %d;" % sent,
                  'the click sent')


def screen_money(value):
    """An amount as the page shows it: thousands grouped, two decimals only with a fraction."""
    d = decimal.Decimal(str(value))
    return '{:,}'.format(int(d)) if d == d.to_integral_value() else '{:,.2f}'.format(d)


def main():
    client_page_test.browser_test_main(sys.modules[__name__], cb, ct)


if __name__ == '__main__':
    main()
