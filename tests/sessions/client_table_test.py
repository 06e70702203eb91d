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
HAND_WAIT = 240  # a hand, a turn's clock or the sit-out minute under the sanitizer on a loaded machine
TABLE = 'Main Street'
BUST = 'Bust Table'
PHONE = (844, 390)
PLAYERS = (('tess_t', 'tess-password', '1000'), ('uli_t', 'uli-password', '500'))
GAMES = {
    TABLE: {'GameID': TABLE, 'AutoStart': 'Yes', 'Seats': '9', 'SmallBlind': '1', 'BigBlind': '2', 'BuyInMin': '40',
            'BuyInMax': '200', 'BuyInDef': '100', 'Description': 'Friendly nine-handed game'},
    'Secret': {'GameID': 'Secret', 'AutoStart': 'Yes', 'Seats': '6', 'Password': 'pw', 'Private': 'Yes'},
    'Short Six': {'GameID': 'Short Six', 'AutoStart': 'Yes', 'Seats': '6', 'SmallBlind': '0.5', 'BigBlind': '1',
                  'BuyInMin': '20', 'BuyInMax': '100', 'BuyInDef': '50'},
    # Two players all in until one has nothing left; a turn let run out sits a player out, and the
    # seat goes after a minute of that. No time bank, so a turn ends with its clock (the test holds
    # the clock only while it answers a turn).
    BUST: {'GameID': BUST, 'AutoStart': 'Yes', 'Seats': '2', 'SmallBlind': '1', 'BigBlind': '2', 'BuyInMin': '20',
           'BuyInMax': '40', 'BuyInDef': '30', 'TurnClock': '60', 'TurnWarning': '10', 'BankClock': '0', 'DisconBank': '0',
           'SitoutMinutes': '1', 'RakePercent': '0'},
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


# Runs before the page's scripts: the session kept for the reload gets a reconnect key the server
# never gave (as after a server's restart, or once the session has ended).
SPOIL_KEPT_KEY = """
(function () {
  var r = sessionStorage.getItem('cardhall.resume');
  if (!r) return;
  r = JSON.parse(r);
  r.reconKey = '00000000000000000000';
  sessionStorage.setItem('cardhall.resume', JSON.stringify(r));
})();
"""


add_games = client_page_test.cardhall_room.add_games
stored_money = client_page_test.cardhall_room.stored_money


# The visible controls of a table window (arguments[0]) that add chips or leave the seat: the
# hand's buttons and the seat's own row alike, with their captions.
SEAT_CONTROLS = """
var win = document.querySelector(arguments[0]), out = {add: [], leave: []};
win.querySelectorAll('button').forEach(function (b) {
  for (var n = b; n && n !== win; n = n.parentElement) if (getComputedStyle(n).display === 'none') return;
  if (!b.getBoundingClientRect().width) return;
  var words = b.textContent.trim();
  if (b.getAttribute('data-action') === 'addchips' || b.getAttribute('data-name') === 'Add Chips') out.add.push(words);
  if (b.getAttribute('data-action') === 'leave' || b.getAttribute('data-name') === 'Leave') out.leave.push(words);
});
return out;
"""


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
        """Until Accounts.db holds the player's balance and (unless None) the ring account."""
        deadline = time.time() + WAIT
        while True:
            players, house = stored_money(self.data)
            if players.get(player) == decimal.Decimal(balance) and (ring is None or house.get('RingAccount') == decimal.Decimal(ring)):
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
        # Proposed: the table's default buy-in (100) held to what the table's maximum lets him add.
        self.assertEqual(a.js("var d = document.querySelector('%s');"
                              " return [d.querySelector('select[name=pick]').value, d.querySelector('input[name=amount]').value];"
                              % d), ['Other', '50'])
        a.type(d + ' input[name=amount]', '30')
        self.assertEqual(a.js("return document.querySelector('%s select[name=pick]').value;" % d), 'Other')
        a.shot('table_addchips.png')
        a.click(d + ' [data-button=ok]')
        a.wait("var s = document.querySelector('.ch-table-window .ch-seat[data-seat=\"4\"] .ch-seat-chips');"
               "return s && s.textContent === '180';", 'the stack after the added chips')
        self.wait_money(PLAYERS[0][0], '820', '180')
        a.wait("return document.getElementById('player_balance').textContent === '820';", 'the lobby balance after adding')
        self.assertEqual(self.total(), total_before)

    def test_3_a_reloaded_page_keeps_the_player_at_his_seat(self):
        a = self.a
        a.wait("return cardhall.test.tables()['R%s'].seated === 4 && cardhall.test.shownTable() === 'R%s';" % (TABLE, TABLE),
               'the seat shown')
        session = a.js('return cardhall.test.sessionId();')
        script = a.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORD_SENT})
        try:
            a.reload()
        finally:
            a.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})
        # No login asked for: the page takes its session over, and opens its table again with the seat.
        a.wait("var t = cardhall.test.tables()['R%s']; return cardhall.test.player() === '%s' && t && t.seated === 4"
               " && cardhall.test.shownTable() === 'R%s';" % (TABLE, PLAYERS[0][0], TABLE), 'the seat after the reload')
        self.assertEqual(a.js('return cardhall.test.sessionId();'), session, 'the same session')
        self.assertEqual(a.js("return window.__sent.filter(function (p) { return ['Session', 'LoginRequest', 'Login'].indexOf(p.Response) >= 0; });"),
                         [], 'no new session and no login')
        self.assertFalse(a.js("return !!document.querySelector('#dialog_layer .ch-dialog');"), 'no dialog asks for anything')
        a.wait("var s = document.querySelector('.ch-table-window .ch-seat[data-seat=\"4\"] .ch-seat-chips');"
               "return s && s.textContent === '180';", 'the stack after the reload')
        a.wait("return document.getElementById('player_balance').textContent === '820';", 'the balance after the reload')
        self.assertEqual(a.js("return document.getElementById('lobby').getAttribute('data-login');"), 'in')
        # The site's words and look came with the session's start, and are kept with it.
        self.assertEqual(a.js("var w = document.querySelector('.ch-table-window'); return [w.querySelector('.ch-table-replay').textContent,"
                              " w.querySelector('[data-action=sitoutblind]').parentNode.textContent, document.getElementById('site_name').textContent];"),
                         ['Replay hand', 'Sit out next blind', 'Cardhall test room'])
        for width, height in ((1280, 800), PHONE):
            a.size(width, height)
            a.shot('table_reloaded_%dx%d.png' % (width, height))
        a.size(1280, 800)
        self.assertFalse(any('Invalid reconnect' in line for line in self.server.lines()))

        # A session the server does not know any more (here: a kept key the server refuses) gives a
        # session of the page's own and the login dialog with the player's name; the login reopens
        # the seated table.
        script = a.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORD_SENT + SPOIL_KEPT_KEY})
        try:
            a.reload()
        finally:
            a.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})
        d = a.dialog('login')
        a.wait("var i = document.querySelector('%s input[name=player]'); return i && i.value === '%s';" % (d, PLAYERS[0][0]),
               'the login dialog with the name')
        self.assertNotEqual(a.js('return cardhall.test.sessionId();'), session, 'a session of its own')
        self.assertEqual(a.js("return [cardhall.test.player(), Object.keys(cardhall.test.tables()).length];"), ['', 0])
        self.assertTrue(any('Invalid reconnect attempt' in line for line in self.server.lines()), 'the server refused it')
        a.type(d + ' input[name=password]', PLAYERS[0][1])
        a.click(d + ' [data-button=login]')
        a.wait("return cardhall.test.player() === '%s';" % PLAYERS[0][0], 'the login')
        a.wait("var t = cardhall.test.tables()['R%s']; return t && t.seated === 4 && cardhall.test.shownTable() === 'R%s';"
               % (TABLE, TABLE), 'the table reopened at login')
        a.wait("var s = document.querySelector('.ch-table-window .ch-seat[data-seat=\"4\"] .ch-seat-chips');"
               "return s && s.textContent === '180';", 'the stack after the login')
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

    def test_7_a_seat_without_chips_offers_add_chips_and_a_seat_lost_sitting_out_is_told(self):
        """Two players go all in until one has nothing left. Sitting out without chips, his page offers
        Add Chips and Leave (the table would refuse Ready), once at every size, and the dialog of Add
        Chips takes him back in. Then he lets a turn run out: sat out, he gets Ready again, and after
        the table's sit-out minute the seat goes; his page tells him so and where his chips went, and
        his account holds them."""
        a = self.a
        if a.js("return !(window.cardhall && cardhall.test.player());"):
            a.open(self.server.url())
            self.log_in(PLAYERS[0][0], PLAYERS[0][1])
        b = cb.Browser('table browser 2')
        try:
            b.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': RECORD_SENT})
            b.open(self.server.url())
            b.size(1280, 800)
            b.log_in(PLAYERS[1][0], PLAYERS[1][1])
            a.js("if (window.__sent) window.__sent = []; else { %s }" % RECORD_SENT)
            total = self.total()
            window = '.ch-table-window[data-table="%s"]' % BUST
            for page, seat in ((a, 1), (b, 2)):
                page.wait("return document.querySelector('#games_body tr[data-id=\"%s\"]');" % BUST, 'the table in the lobby')
                page.click('#games_body tr[data-id="%s"]' % BUST)
                page.click('#observe_button')
                page.wait("var t = cardhall.test.tables()['R%s']; return t && t.state && cardhall.test.shownTable() === 'R%s';"
                          % (BUST, BUST), 'the window of the table')
                page.click('%s .ch-seat[data-seat="%d"]' % (window, seat))
                d = page.dialog('buyin')
                page.wait("return document.querySelector('%s input[name=amount]');" % d, 'the buy-in dialog')
                page.type(d + ' input[name=amount]', '20')
                page.click(d + ' [data-button=ok]')
                page.wait("return cardhall.test.tables()['R%s'].seated === %d;" % (BUST, seat), 'the seat')

            # All in, and called, until one of the two has nothing left.
            pages = {PLAYERS[0][0]: a, PLAYERS[1][0]: b}
            deadline = time.time() + HAND_WAIT
            while True:
                mine = {name: self.bust_seat(page) for name, page in pages.items()}
                # The hand over on that page (every chip on a seat again, none in a pot or a bet).
                broke = [name for name, t in mine.items() if t and t['chips'] == 0 and not t['cards'] and t['total'] == 40]
                if broke:
                    break
                for name, page in pages.items():
                    self.answer(page, mine[name], all_in=True)
                self.assertLess(time.time(), deadline, 'nobody went broke: %s' % mine)
                time.sleep(0.1)
            loser, winner = pages[broke[0]], pages[[n for n in pages if n != broke[0]][0]]
            name = broke[0]

            # Sitting out without chips: the table asks Ready (and Wait); the page offers Add Chips. The
            # sit-out minute runs on the game clock: held while the test looks, takes pictures and adds.
            loser.wait("var t = cardhall.test.tables()['R%s']; return t.buttons && t.buttons.Button2 === 'Ready';" % BUST,
                       'the sit-out buttons', HAND_WAIT)
            with self.server.clock_held():
                offered = loser.wait("var b = document.querySelectorAll('%s .ch-action-button');"
                                     "return b.length && Array.prototype.map.call(b, function (x) { return x.getAttribute('data-name'); });"
                                     % window, 'the seat\'s buttons')
                self.assertEqual(offered, ['Leave', 'Add Chips'], json.dumps(loser.js("var t = cardhall.test.tables()['R%s']; return [t.seated, t.buttons, t.state.Seats.map(function (s) { return [s.Player, s.Chips, s.Action]; })];" % BUST)))
                # One set of the seat's controls at every size: the row under the seat offers neither
                # again (it has its own Add Chips and Leave seat).
                for width, height in ((1280, 800), PHONE, PHONE[::-1]):
                    loser.size(width, height)
                    loser.wait("return document.querySelector('%s').getAttribute('data-layout') === '%s';"
                               % (window, 'tall' if width < height else 'short' if height < 480 else 'desk'), 'the layout')
                    loser.shot('table_no_chips_%dx%d.png' % (width, height))
                    controls = loser.js(SEAT_CONTROLS, window)
                    self.assertEqual(controls, {'add': ['Add Chips'], 'leave': ['Leave']}, '%dx%d' % (width, height))
                loser.size(1280, 800)
                before = stored_money(self.data)[0][name]
                loser.click('%s .ch-action-button[data-name="Add Chips"]' % window)
                d = loser.dialog('addchips')
                loser.wait("return document.querySelector('%s [data-button=ok]');" % d, 'the add-chips dialog')
                # OK as offered: the table's default buy-in (30), not the most he could add (40).
                loser.click(d + ' [data-button=ok]')
                sent = loser.js("return window.__sent.filter(function (p) { return p.Response === 'AddChips' || p.Response === 'Button'; })"
                                ".slice(-2);")
                self.assertEqual([(p['Response'], p.get('Amount'), p.get('Button')) for p in sent],
                                 [('AddChips', '30', None), ('Button', '0', 'Ready')])
                loser.wait("var t = cardhall.test.tables()['R%s']; return t.state.Seats[t.seated - 1].Chips === 30;" % BUST,
                           'the chips added', HAND_WAIT)
            self.wait_money(name, before - 30, None)
            # Back in: he is dealt the next hand.
            loser.wait("var t = cardhall.test.tables()['R%s']; return t.state.Seats[t.seated - 1].Cards[0] > 0;" % BUST,
                       'the cards of the next hand', HAND_WAIT)

            # He lets his turn run out: sat out, with chips, the table's Ready is his again.
            deadline = time.time() + HAND_WAIT
            while not loser.js("var t = cardhall.test.tables()['R%s']; return !!t.buttons && t.buttons.Button2 === 'Ready';" % BUST):
                self.answer(winner, self.bust_seat(winner), all_in=False)
                self.assertLess(time.time(), deadline, 'the turn did not run out')
                time.sleep(0.2)
            loser.wait("return !!document.querySelector('%s .ch-action-button[data-name=Ready]');" % window, 'Ready with chips')
            chips = loser.js("var t = cardhall.test.tables()['R%s']; return t.state.Seats[t.seated - 1].Chips;" % BUST)
            self.assertGreater(chips, 0)
            before = stored_money(self.data)[0][name]
            # A minute later the seat goes; the page says so, with the chips that went back to his account.
            said = loser.wait("var m = Array.prototype.filter.call(document.querySelectorAll('#dialog_layer [data-dialog^=message] .ch-markup'),"
                              " function (x) { return x.textContent.indexOf('You sat out') === 0; })[0];"
                              "return m && m.textContent;", 'the message of the lost seat', HAND_WAIT)
            self.assertEqual(said, 'You sat out too long at %s and the table gave your seat up. Your chips (%s) went back to your '
                             'account.' % (BUST, '{:g}'.format(chips)))
            after = before + decimal.Decimal(str(chips))
            self.wait_money(name, after, None)
            self.assertEqual(loser.js("return cardhall.test.tables()['R%s'].seated;" % BUST), 0)
            loser.wait("return document.getElementById('player_balance').textContent === '%s';" % '{:,}'.format(int(after)),
                       'the balance on the page')
            for width, height in ((1280, 800), PHONE):
                loser.size(width, height)
                loser.shot('table_seat_lost_%dx%d.png' % (width, height))
            loser.size(1280, 800)

            # The other leaves too; the money is where it was.
            winner.click('%s [data-action=leave]' % window)
            self.wait_money(name, after, '0')
            self.assertEqual(self.total(), total, 'money is conserved')
            for page in (a, b):
                page.js("document.querySelectorAll('#dialog_layer .ch-dialog .ch-button-primary').forEach(function (x) { x.click(); });")
                page.click('%s .ch-table-close' % window)
                page.wait("return !cardhall.test.tables()['R%s'];" % BUST, 'the window closed')
            self.assertEqual(b.errors(), [], 'no script or console error in the second page')
        finally:
            b.quit()

    def bust_seat(self, page):
        """The page's own seat at the bust table: its chips, whether it holds cards, the buttons, and the
        chips on all seats while nothing lies in a pot or a bet (else -1)."""
        return page.js("var t = cardhall.test.tables()['R%s']; if (!t || !t.seated) return null;"
                       " var s = t.state.Seats[t.seated - 1];"
                       " var total = t.state.Seats.reduce(function (n, x) { return n + x.Chips; }, 0);"
                       " return {chips: s.Chips, cards: s.Cards[0] > 0, total: t.state.Total ? -1 : total, buttons: t.buttons,"
                       " bounds: t.bounds};" % BUST)

    def answer(self, page, seat, all_in):
        """The page's answer to its buttons: in at once (Start, or Ready with chips), and at a turn all
        in or a call (or a check), with the game clock held so that no turn runs out behind a slow
        machine. The busted player's offer (Leave, Sit Out, Add Chips) is left alone."""
        if not seat or not seat['buttons']:
            return
        buttons = seat['buttons']
        window = '.ch-table-window[data-table="%s"]' % BUST
        press = None
        if buttons.get('Button2') == 'Start' or (buttons.get('Button2') == 'Ready' and seat['chips'] > 0):
            press = buttons['Button2']
        elif buttons.get('Button1') == 'Fold':
            press = buttons.get('Button2')
            if all_in and buttons.get('Button3') in ('Raise', 'Bet') and not seat['bounds']['fixed']:
                press = buttons['Button3']
        if not press:
            return
        with self.server.clock_held():
            if press == buttons.get('Button3'):
                page.js("var i = document.querySelector(arguments[0]); i.value = arguments[1];"
                        " i.dispatchEvent(new Event('input'));", window + ' .ch-bet-input', str(seat['bounds']['max']))
            page.js("var b = document.querySelector(arguments[0]); if (b) b.click();",
                    '%s .ch-action-button[data-name="%s"]' % (window, press))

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
