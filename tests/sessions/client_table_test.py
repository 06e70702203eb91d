#!/usr/bin/env python3
"""The table view of the player client in headless Chromium against the real server binary.

  client_table_test.py --binary build/asan/cardhall --out build/asan

A test player logs in through the page, opens a cash table from the lobby, takes a seat and buys
in through the buy-in dialog; the seat shows the name and the stack, and the player's balance and
the house's ring account move by the buy-in (their total stays what it was). Leaving, adding chips
and sitting out go through the window's controls; a reloaded page that logs in again finds the
window reopened with the seat. Screenshots go to --out (table_*.png)."""
import decimal
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client_browser_test as cb  # noqa: E402  (the browser and the accounts of those tests)
import client_page_test  # noqa: E402  (the server fixture)

ARGS = None
WAIT = 90  # each wait ends as soon as its condition holds
TABLE = 'Main Street'
PLAYERS = (('tess_t', 'tess-password', '1000'), ('uli_t', 'uli-password', '500'))
GAMES = {
    TABLE: {'GameID': TABLE, 'AutoStart': 'Yes', 'Seats': '9', 'SmallBlind': '1', 'BigBlind': '2', 'BuyInMin': '40',
            'BuyInMax': '200', 'BuyInDef': '100', 'Description': 'Friendly nine-handed game'},
    'Secret': {'GameID': 'Secret', 'AutoStart': 'Yes', 'Seats': '6', 'Password': 'pw', 'Private': 'Yes'},
    'Short Six': {'GameID': 'Short Six', 'AutoStart': 'Yes', 'Seats': '6', 'SmallBlind': '0.5', 'BigBlind': '1',
                  'BuyInMin': '20', 'BuyInMax': '100', 'BuyInDef': '50'},
}


# Records what the page sends (and sends it).
RECORD_SENT = """
window.__sent = [];
(function () {
  var send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (d) {
    window.__sent.push(JSON.parse(d));
    return send.call(this, d);
  };
})();
"""


add_games = client_page_test.cardhall_room.add_games
stored_money = client_page_test.cardhall_room.stored_money


class ClientTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.server = cb.open_room('cardhall-table-', {}, PLAYERS, GAMES, add_games)
        cls.data = cls.server.data
        cls.a = cb.Browser('table browser')

    @classmethod
    def tearDownClass(cls):
        cb.close_room(cls.server, cls.root, cls.a.quit)

    def setUp(self):
        self.a.errors()

    def tearDown(self):
        self.assertEqual(self.a.errors(), [], 'no script or console error')

    # ------------------------------------------------------------------ helpers
    def log_in(self, name, password):
        a = self.a
        a.log_in(name, password)
        a.wait("return document.getElementById('player_balance').textContent !== '';", 'the balance')

    def seat_state(self, seat):
        return self.a.js("""
          var s = document.querySelector('.ch-table-window[data-table="%s"] .ch-seat[data-seat="%d"]');
          if (!s) return null;
          var text = function (c) { var n = s.querySelector(c); return n ? n.textContent : null; };
          return {empty: s.classList.contains('ch-seat-empty'), mine: s.classList.contains('ch-seat-mine'),
                  name: text('.ch-seat-name'), chips: text('.ch-seat-chips')};""" % (TABLE, seat))

    def wait_money(self, player, balance, ring):
        deadline = time.time() + WAIT
        while True:
            players, house = stored_money(self.data)
            if players.get(player) == decimal.Decimal(balance) and house.get('RingAccount') == decimal.Decimal(ring):
                return players, house
            if time.time() > deadline:
                self.fail('Accounts.db: %s %s, house %s; wanted %s and ring %s' % (player, players.get(player), house,
                                                                                  balance, ring))
            time.sleep(0.2)

    def total(self):
        players, house = stored_money(self.data)
        return sum(players.values()) + sum(house.values())

    def open_from_lobby(self):
        a = self.a
        a.wait("return document.querySelector('#games_body tr[data-id=\"%s\"]');" % TABLE, 'the table in the lobby')
        a.click('#games_body tr[data-id="%s"]' % TABLE)
        # The selected game's players in the side column ("GameSelected" and its "PlayerInfo").
        a.wait("var c = document.getElementById('table_card');"
               "return c.style.display === 'block' && document.getElementById('table_card_name').textContent === '%s'"
               " && document.querySelector('#table_card_players .ch-table-player');" % TABLE, 'the players card')
        a.shot('table_lobby_selected.png')
        # The lobby's "Table Info": the server's description lines ("TableInfo" with Target Lobby).
        a.click('#info_button')
        d = a.dialog('tableinfo')
        info = a.wait("var d = document.querySelector('%s'); return d && d.textContent;" % d, 'the table information')
        for part in ('Friendly nine-handed game', 'Table name:', TABLE, 'Buy in:', '40 - 200', 'Blinds:', '1/2'):
            self.assertIn(part, info)
        a.shot('table_info.png')
        a.click(d + ' .ch-dialog-buttons .ch-button')
        a.click('#observe_button')
        a.wait("var w = document.querySelector('.ch-table-window[data-table=\"%s\"]');"
               "return w && w.style.display === 'block' && cardhall.test.tables()['R%s'].state;" % (TABLE, TABLE),
               'the table window with its state')

    # ------------------------------------------------------------------ tests
    def test_1_a_player_opens_a_table_takes_a_seat_and_buys_in(self):
        a = self.a
        a.open(self.server.url())
        a.size(1280, 800)
        total_before = self.total()
        self.log_in(PLAYERS[0][0], PLAYERS[0][1])
        self.open_from_lobby()
        state = a.js("return cardhall.test.tables()['R%s'].state;" % TABLE)
        self.assertEqual(state['Count'], 9)
        self.assertEqual(a.js("return document.querySelectorAll('.ch-table-window[data-table=\"%s\"] .ch-seat').length;"
                              % TABLE), 9)
        self.assertTrue(all(s['Empty'] for s in state['Seats']))
        self.assertEqual(a.js("return document.querySelector('.ch-table-window .ch-table-message').textContent;"),
                         'Click an empty seat to join this table')
        self.assertIn('Friendly nine-handed game', json.dumps(a.js("return cardhall.test.tables()['R%s'].info;" % TABLE)))
        self.assertTrue(a.js("var i = document.querySelector('.ch-table-window .ch-felt-image');"
                             "return i.complete && i.naturalWidth === 800 && i.naturalHeight === 450;"),
                        'the table graphic loads')
        for width, height in ((1280, 800), (960, 540)):
            a.size(width, height)
            a.shot('table_open_%dx%d.png' % (width, height))
            self.assert_inside(width, height)
        # Seat 4: the reservation, then the buy-in dialog with the table's range. The seat is kept for
        # the dialog for the table's invite seconds (game time): the clock is held meanwhile.
        with self.server.clock_held():
            a.click('.ch-table-window[data-table="%s"] .ch-seat[data-seat="4"]' % TABLE)
            d = a.dialog('buyin')
            a.wait("return document.querySelector('%s');" % d, 'the buy-in dialog')
            picks = a.js("return Array.prototype.map.call(document.querySelectorAll('%s .ch-buyin-value'),"
                         " function (n) { return n.textContent; });" % d)
            self.assertEqual(picks, ['40', '200'])
            self.assertEqual(a.js("return document.querySelector('%s input[name=amount]').value;" % d), '100')
            self.assertIn('1,000', a.js("return document.querySelector('%s .ch-buyin-balance').textContent;" % d))
            a.wait("var s = cardhall.test.tables()['R%s'].state.Seats[3]; return s.Player === '%s';" % (TABLE, PLAYERS[0][0]),
                   'the reserved seat')
            a.shot('table_buyin_960x540.png')
            # Out of range is refused in the dialog and nothing goes to the server.
            a.type(d + ' input[name=amount]', '250')
            a.click(d + ' [data-button=ok]')
            self.assertEqual(a.js("return document.querySelector('%s .ch-dialog-error').textContent;" % d),
                             'Maximum buy-in at this table is 200')
            a.type(d + ' input[name=amount]', '150')
            a.click(d + ' [data-button=ok]')
            a.wait("var s = document.querySelector('.ch-table-window .ch-seat[data-seat=\"4\"] .ch-seat-chips');"
                   "return s && s.textContent === '150' && !document.querySelector('%s');" % d, 'the stack on the seat')
        seat = self.seat_state(4)
        self.assertEqual((seat['empty'], seat['mine'], seat['name'], seat['chips']), (False, True, PLAYERS[0][0], '150'))
        a.wait("return cardhall.test.tables()['R%s'].seated === 4;" % TABLE, 'the seat is the player\'s')
        self.wait_money(PLAYERS[0][0], '850', '150')
        # The lobby's card of the selected game follows the table ("PlayerInfo" pushed to the lobby).
        a.wait("var r = document.querySelector('#table_card_players .ch-table-player');"
               "return r && r.textContent === 'tess_t150';", 'the player in the lobby card')
        self.assertEqual(self.total(), total_before, 'money is conserved')
        a.wait("return document.getElementById('player_balance').textContent === '850';", 'the lobby balance after the buy-in')
        self.assertEqual(a.js("return getComputedStyle(document.querySelector('.ch-table-window [data-action=sitout]')"
                              ".parentNode).display;"), 'none', 'no sit-out box while the seat waits for its first hand')
        self.assertTrue(a.js("return getComputedStyle(document.querySelector('.ch-table-window .ch-table-controls')).display"
                             " === 'flex';"), 'the seat controls show')
        for width, height in ((1280, 800), (960, 540), cb.PHONE):
            a.size(width, height)
            a.shot('table_seated_%dx%d.png' % (width, height))
            self.assert_inside(width, height)
        a.size(1280, 800)

    def test_2_add_chips(self):
        a = self.a
        a.wait("return cardhall.test.tables()['R%s'].seated === 4;" % TABLE, 'still seated')
        total_before = self.total()
        a.click('.ch-table-window [data-action=addchips]')
        d = a.dialog('addchips')
        a.wait("return document.querySelector('%s');" % d, 'the add-chips dialog')
        # What the choices mean from a stack of 150 at a table of 40 to 200, and the balance they come from.
        shown = a.wait("var d = document.querySelector('%s'), b = d.querySelector('.ch-buyin-balance');"
                       " return b && [d.querySelector('.ch-buyin-note').textContent, b.textContent,"
                       " Array.prototype.map.call(d.querySelectorAll('.ch-buyin-pick'), function (p) { return p.textContent; })];" % d,
                       'the range and the balance')
        self.assertEqual(shown, ["Add from 0.01 to 50 chips (the table's buy-in is 40 to 200)", 'Your current balance: 850',
                                 ['Minimum+0= 40', 'Maximum+50= 200']])
        a.type(d + ' input[name=amount]', '30')
        self.assertEqual(a.js("return document.querySelector('%s select[name=pick]').value;" % d), 'Other')
        a.shot('table_addchips.png')
        a.click(d + ' [data-button=ok]')
        a.wait("var s = document.querySelector('.ch-table-window .ch-seat[data-seat=\"4\"] .ch-seat-chips');"
               "return s && s.textContent === '180';", 'the stack after the added chips')
        self.wait_money(PLAYERS[0][0], '820', '180')
        a.wait("return document.getElementById('player_balance').textContent === '820';", 'the lobby balance after adding')
        self.assertEqual(self.total(), total_before)

    def test_3_a_reloaded_page_gets_its_seat_back_after_the_login(self):
        a = self.a
        script = a.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORD_SENT})
        try:
            a.open(self.server.url())
        finally:
            a.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})
        self.assertEqual(a.js("return Object.keys(cardhall.test.tables()).length;"), 0)
        self.log_in(PLAYERS[0][0], PLAYERS[0][1])
        a.wait("var t = cardhall.test.tables()['R%s']; return t && t.seated === 4 && cardhall.test.shownTable() === 'R%s';"
               % (TABLE, TABLE), 'the table reopened at login')
        a.wait("var s = document.querySelector('.ch-table-window .ch-seat[data-seat=\"4\"] .ch-seat-chips');"
               "return s && s.textContent === '180';", 'the stack after the reconnect')
        self.assertEqual(self.seat_state(4)['name'], PLAYERS[0][0])
        a.shot('table_reconnected.png')
        # The reopened seat shows its sit-out box (the table's "SitOut" packet); a click asks to sit
        # out the next hand.
        a.wait("var b = document.querySelector('.ch-table-window [data-action=sitout]');"
               "return b && getComputedStyle(b.parentNode).display !== 'none';", 'the sit-out box')
        a.click('.ch-table-window [data-action=sitout]')
        sitout = a.wait("return window.__sent.filter(function (p) { return p.Response === 'SitOut'; })[0];", 'SitOut')
        self.assertEqual((sitout['Table'], sitout['Type'], sitout['Box'], sitout['Checked']), (TABLE, 'R', 'SitHand', 'Yes'))
        a.shot('table_sitout.png')
        self.assertFalse(any('Command refused' in line for line in self.server.lines()))
        # Back to the lobby: the open table waits in the lobby's strip.
        a.click('.ch-table-window .ch-table-lobby')
        self.assertEqual(a.js("return document.getElementById('table_windows').style.display;"), 'none')
        a.wait("return document.querySelector('#open_tables [data-key=\"R%s\"].ch-open-seated');" % TABLE, 'the strip')
        for width, height in ((1280, 800), (960, 540)):
            a.size(width, height)
            a.shot('table_lobby_strip_%dx%d.png' % (width, height))
            overlap = a.js("""
              var tabs = document.querySelector('#lobby .ch-tabs').getBoundingClientRect();
              var strip = document.querySelector('#open_tables [data-key]').getBoundingClientRect();
              var lobby = document.getElementById('lobby').getBoundingClientRect();
              return strip.left < tabs.right || strip.right > lobby.right;""")
            self.assertFalse(overlap, 'the strip of open tables keeps clear of the tabs at %dx%d' % (width, height))
        a.size(1280, 800)
        a.click('#open_tables [data-key="R%s"]' % TABLE)
        self.assertEqual(a.js("return cardhall.test.shownTable();"), 'R' + TABLE)
        # A dropped WebSocket: the session is taken over and the page asks for its table again.
        a.js("window.__sent = []; cardhall.test.dropSocket();")
        a.wait("return window.__sent.some(function (p) { return p.Response === 'OpenTable' && p.Table === '%s'; });"
               % TABLE, 'the table asked for again ("RefreshTables")')
        a.wait("return cardhall.state() === 'open' && cardhall.test.tables()['R%s'].seated === 4"
               " && cardhall.test.shownTable() === 'R%s';" % (TABLE, TABLE), 'the seat after the reconnect')
        self.assertEqual(self.seat_state(4)['chips'], '180')

    def test_4_leaving_pays_the_stack_back_and_closing_ends_the_view(self):
        a = self.a
        a.wait("return cardhall.test.tables()['R%s'].seated === 4;" % TABLE, 'seated')
        total_before = self.total()
        a.click('.ch-table-window [data-action=leave]')
        a.wait("var s = document.querySelector('.ch-table-window .ch-seat[data-seat=\"4\"]');"
               "return s && s.classList.contains('ch-seat-empty');", 'the seat freed')
        self.wait_money(PLAYERS[0][0], '1000', '0')
        self.assertEqual(self.total(), total_before)
        a.wait("return document.getElementById('player_balance').textContent === '1,000';", 'the lobby balance after leaving')
        self.assertEqual(a.js("return getComputedStyle(document.querySelector('.ch-table-window .ch-table-controls')).display;"),
                         'none')
        # A reservation given up in the buy-in dialog frees the seat and moves no money (the
        # reservation's clock held until it is given up).
        with self.server.clock_held():
            a.click('.ch-table-window[data-table="%s"] .ch-seat[data-seat="2"]' % TABLE)
            d = a.dialog('buyin')
            a.wait("return document.querySelector('%s');" % d, 'the buy-in dialog')
            a.wait("var s = cardhall.test.tables()['R%s'].state.Seats[1]; return s.Player === '%s';" % (TABLE, PLAYERS[0][0]),
                   'the reserved seat')
            a.click(d + ' [data-button=cancel]')
        a.wait("var s = document.querySelector('.ch-table-window .ch-seat[data-seat=\"2\"]');"
               "return s && s.classList.contains('ch-seat-empty') && cardhall.test.tables()['R%s'].seated === 0;" % TABLE,
               'the reservation freed')
        self.wait_money(PLAYERS[0][0], '1000', '0')
        self.assertEqual(self.total(), total_before)
        a.click('.ch-table-window .ch-table-close')
        a.wait("return Object.keys(cardhall.test.tables()).length === 0 && cardhall.test.shownTable() === '';",
               'the window closed')
        self.assertEqual(a.js("return document.getElementById('lobby').getAttribute('data-view');"), 'lobby')

    def test_5_a_private_table_asks_for_its_password(self):
        a = self.a
        self.assertTrue(a.js("return !!document.querySelector('#games_body tr[data-id=\"Secret\"] .ch-lock')"
                             " && !document.querySelector('#games_body tr[data-id=\"%s\"] .ch-lock');" % TABLE),
                        'the private table carries the lock')
        a.click('#games_body tr[data-id="Secret"]')
        a.click('#observe_button')
        d = a.dialog('password')
        a.wait("return document.querySelector('%s');" % d, 'the password dialog')
        a.type(d + ' input[name=password]', 'wrong')
        a.click(d + ' [data-button=ok]')
        a.wait("var e = document.querySelector('%s .ch-dialog-error'); return e && e.textContent === "
               "'Password is incorrect for Secret';" % d, 'the refusal ("BadPassword")')
        self.assertEqual(a.js("return Object.keys(cardhall.test.tables()).length;"), 0)
        a.shot('table_password.png')
        a.type(d + ' input[name=password]', 'pw')
        a.click(d + ' [data-button=ok]')
        a.wait("var t = cardhall.test.tables().RSecret; return t && t.state && t.state.Count === 6;", 'the private table')
        a.click('.ch-table-window[data-table="Secret"] .ch-table-close')
        a.wait("return Object.keys(cardhall.test.tables()).length === 0;", 'the window closed')

    def test_6_players_texts_at_a_table_show_as_text(self):
        a = self.a
        evil = cb.HOSTILE
        a.js('''
          var evil = arguments[0];
          var names = [evil, '', '', '', '', ''];
          cardhall.receive(JSON.stringify({Command: 'OpenTable', Table: evil, Type: 'R', Game: 'holdem', Limit: 'no', Mix: '',
            Graphic: 'x" onerror="window.__pwned=1', OnColor: 'red;background:url(x)', OffColor: '', Beep: 'No', SnG: 'No',
            Straddle: 'No', Primary: 'Yes', CanResign: 'No', OnBreak: 'No', RebuyFee: 0, MinChip: 1}));
          cardhall.receive(JSON.stringify({Command: 'Table', Table: evil, Type: 'R', Seats: 6, Dealer: 1, Player: names,
            Chips: [12, '', '', '', '', ''], Avatar: [999, 0, 0, 0, 0, 0], Away: [evil, '', '', '', '', ''],
            Action: [13, 0, 0, 0, 0, 0], RealName: [evil], Location: [evil], Card1: [53], Card2: [52]}));
          cardhall.receive(JSON.stringify({Command: 'TableBanners', Table: evil, Type: 'R', Left: evil, Middle: evil, Right: ''}));
          cardhall.receive(JSON.stringify({Command: 'TableMessage', Table: evil, Type: 'R', Text: evil}));
          cardhall.receive(JSON.stringify({Command: 'TableInfo', Table: evil, Type: 'R', Desc: evil, Count: 1, Line: [evil],
            Target: 'Table'}));''', evil)
        a.images_settled()
        shown = a.js('''
          var w = document.querySelector('.ch-table-window[style*="block"]');
          return {pwned: window.__pwned === undefined ? null : window.__pwned,
                  images: document.querySelectorAll('#client_div img[src="x"]').length,
                  title: w.querySelector('.ch-table-name').textContent, seat: w.querySelector('.ch-seat-name').textContent,
                  banner: w.querySelector('.ch-table-banner').textContent, message: w.querySelector('.ch-table-message').textContent,
                  felt: w.querySelectorAll('.ch-felt-image').length, color: w.style.getPropertyValue('--ch-table-text'),
                  cards: Array.prototype.map.call(w.querySelectorAll('.ch-seat-cards .ch-playcard'),
                                                  function (c) { return c.getAttribute('data-card'); })};''')
        self.assertIsNone(shown['pwned'])
        self.assertEqual(shown['images'], 0)
        self.assertEqual((shown['title'], shown['seat'], shown['message']), (evil, evil, evil))
        self.assertEqual(shown['banner'], evil + '  ·  ' + evil)
        self.assertEqual(shown['felt'], 0, 'a graphic name that is not a plain name is not loaded')
        self.assertEqual(shown['color'], '#f5efe0', 'a colour that is not hex is not applied')
        self.assertEqual(shown['cards'], ['back', 'As'])
        a.shot('table_hostile_text.png')
        # The table goes offline: its last state says so and no seat can be taken.
        a.js("cardhall.receive(JSON.stringify({Command: 'Table', Table: arguments[0], Type: 'R', Seats: 6, Closed: 'Yes'}));", evil)
        self.assertEqual(a.js("var w = document.querySelector('.ch-table-window[style*=\"block\"]');"
                              "return [w.querySelector('.ch-table-message').textContent, w.querySelectorAll('.ch-seat-open').length];"),
                         ['This table is closed', 0])
        a.js("document.querySelector('.ch-table-window[style*=\"block\"] .ch-table-close').click();")
        a.wait("return Object.keys(cardhall.test.tables()).length === 0;", 'the window closed')

    def assert_inside(self, width, height):
        out = self.a.js("""
          var win = document.querySelector('.ch-table-window[style*="block"]').getBoundingClientRect();
          var out = [];
          if (win.right > window.innerWidth + 1 || win.bottom > window.innerHeight + 1) out.push('window');
          document.querySelectorAll('.ch-table-window[style*="block"] .ch-seat, .ch-table-window[style*="block"] .ch-table-head > *,'
                                    + ' .ch-table-window[style*="block"] .ch-table-controls').forEach(function (e) {
            var r = e.getBoundingClientRect();
            if (r.width && (r.left < win.left - 1 || r.right > win.right + 1 || r.top < win.top - 1 || r.bottom > win.bottom + 1))
              out.push((e.getAttribute('data-seat') ? 'seat ' + e.getAttribute('data-seat') : e.className));
          });
          var seats = Array.prototype.map.call(document.querySelectorAll('.ch-table-window[style*="block"] .ch-seat'),
                                               function (e) { return e.getBoundingClientRect(); });
          for (var i = 0; i < seats.length; i++) for (var j = i + 1; j < seats.length; j++) {
            var p = seats[i], q = seats[j];
            if (p.left < q.right - 2 && q.left < p.right - 2 && p.top < q.bottom - 2 && q.top < p.bottom - 2)
              out.push('seats ' + (i + 1) + ' and ' + (j + 1) + ' overlap');
          }
          return out;""")
        self.assertEqual(out, [], 'the table fits %dx%d' % (width, height))


def main():
    client_page_test.browser_test_main(sys.modules[__name__], cb)


if __name__ == '__main__':
    main()
