#!/usr/bin/env python3
"""The administration console in a real browser: headless Chromium, driven through chromium-driver,
loads the console page from the real server binary, logs in through the page (the page computes the
salted hashes), and watches the live connections grid while an independent player client (python3
websockets) connects and logs in.

  console_browser_test.py --binary build/asan/cardhall --out build/asan

Screenshots at 1280x800 go to the --out folder: console_login.png, console_status.png,
console_connections.png, and of the operator's round over 100,000 accounts console_accounts.png,
console_editor.png, console_blacklist.png, console_logs.png and console_language.png; a rights profile
made and saved, console_rights.png, a file picked for download, console_download.png, and accounts
registered in a tournament picked from the server's list, console_register.png; the online cash
table's Edit, read only, console_ring_read_only.png; the cash table watched while two bots
(tools/ringbots) play at it, console_ring_watch.png, and a tournament's blind schedule saved to a
file and read back into the editor, console_blinds.png. ConsoleReconnectBrowser (its own test) leaves
a page open while the server goes away, comes back, and comes back on a new machine root.

  console_browser_test.py --binary build/release/cardhall --out build/release ConsoleReconnectBrowser"""
import argparse
import asyncio
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import cardhall_room  # noqa: E402  (the server binary in a room of its own)
import headless_chromium  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402

ARGS = None
WAIT = 60
RINGBOTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'ringbots')
PASSWORD = 'console \u00e9 pass'

ERROR_RECORDER = """
window.__errors = [];
window.addEventListener('error', function (e) { window.__errors.push('error: ' + e.message); });
window.addEventListener('unhandledrejection', function (e) { window.__errors.push('rejection: ' + e.reason); });
"""


def page_status(server):
    """The HTTP status of the room's page."""
    try:
        with urllib.request.urlopen(server.url(''), timeout=WAIT) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def open_console_browser():
    """A headless Chromium in a profile of its own that records the page's errors; its window's
    inner size (1280x800) is the screenshots' size. Returns the profile folder and the driver."""
    profile = tempfile.mkdtemp(prefix='cardhall-chromium-')
    driver = headless_chromium.open_chromium(profile)
    driver.set_page_load_timeout(WAIT)
    driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': ERROR_RECORDER})
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': 1280, 'height': 800, 'deviceScaleFactor': 1, 'mobile': False})
    return profile, driver


def close_console_browser(driver, server, folders):
    """Closes the browser and stops the server (its exit must be clean), then removes the folders."""
    try:
        driver.quit()
    finally:
        code = server.stop()
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)
    if code != 0:
        raise RuntimeError('the server exited with %s:\n%s' % (code, ''.join(server.output)))


def wait_until(test, what, timeout=WAIT, on_timeout=None):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            value = test()
        except TimeoutException:
            value = None  # the page was busy (drawing a large grid) past the driver's script time
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError('timed out waiting for ' + what + ('; ' + on_timeout() if on_timeout else ''))


async def player_logs_in(server, name, password, done, stages=None):
    """A player client of our own: session, login; stays connected until `done` is set. The steps
    it got through go to `stages`, for the report of a test that waits on it in vain."""
    import websockets
    stages = [] if stages is None else stages
    # No keep-alive pings of the library: the server takes a ping frame for a bad frame, as it should.
    async with websockets.connect(server.ws_url(), open_timeout=WAIT, origin=server.origin(), ping_interval=None) as ws:
        stages.append('connected')
        pnum = 1

        async def packet(command):
            while True:
                p = json.loads(await asyncio.wait_for(ws.recv(), WAIT))
                if p.get('Command') == command:
                    return p

        await ws.send(json.dumps({'Response': 'Session', 'ID': '', 'PNum': pnum, 'PC': 'BROWSERPC',
                                  'Version': '7.33', 'Language': 0, 'SitePassword': ''}))
        sid = (await packet('Session'))['ID']
        stages.append('session')
        pnum += 1
        await ws.send(json.dumps({'Response': 'LoginRequest', 'ID': sid, 'PNum': pnum, 'Player': name}))
        salt = (await packet('LoginSalt'))['Salt']
        stages.append('salt')
        pnum += 1
        await ws.send(json.dumps({'Response': 'Login', 'ID': sid, 'PNum': pnum, 'Player': name,
                                  'Hash': cardhall_room.login_hash(password, salt),
                                  'NextHash': cardhall_room.stored_hash(password, '0F0E0D0C'), 'ValCode': ''}))
        login = await packet('Login')
        stages.append('login %s' % login.get('Status'))
        assert login.get('Status') == 'Ok', login
        # Stays as a page would: reads what comes (an unread socket fills and stalls the server's
        # writes) and answers a probe that asks for an answer.
        while not done.is_set():
            try:
                p = json.loads(await asyncio.wait_for(ws.recv(), 0.1))
            except asyncio.TimeoutError:
                continue
            if p.get('Command') == 'Ping' and p.get('Pong') == 'Yes':
                pnum += 1
                await ws.send(json.dumps({'Response': 'Pong', 'ID': sid, 'PNum': pnum}))
    return sid


async def session_start(server, pc, source_ip='127.0.0.1'):
    """A player client's session start from an address of its own: the packets up to its "Session"
    answer, or up to the close when the server refuses it."""
    import socket
    import websockets
    host, port = server.ws_url().split('//')[1].split('/')[0].split(':')
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((source_ip, 0))
    sock.settimeout(WAIT)
    sock.connect((host, int(port)))
    sock.settimeout(None)
    packets = []
    async with websockets.connect(server.ws_url(), sock=sock, open_timeout=WAIT, origin=server.origin(), ping_interval=None) as ws:
        await ws.send(json.dumps({'Response': 'Session', 'ID': '', 'PNum': 1, 'PC': pc, 'Version': '7.33',
                                  'Language': 0, 'SitePassword': ''}))
        try:
            while True:
                p = json.loads(await asyncio.wait_for(ws.recv(), WAIT))
                packets.append(p)
                if p.get('Command') == 'Session':
                    break
        except websockets.ConnectionClosed:
            pass
    return packets


class ConsoleBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='cardhall-console-')
        # A first start makes the stores; the player and the console's password go in while stopped.
        cls.server = cardhall_room.Server(ARGS.binary, cls.root, settings={})  # AutoStart: the game server online
        cls.server.stop()
        # Alice, and a crowd for the accounts grid: the operator finds one among 100,000.
        crowd = [('P%06d' % i, 'pw', '10') for i in range(1, 100001)]
        # Two bots (tools/ringbots logs its players in with its own password) play at a new table.
        bots = [('bot%02d' % n, 'bot-password', '1000') for n in (1, 2)]
        cardhall_room.add_players(cls.server.data, [('Alice', 'alice pw', '100')] + bots + crowd)
        reg = os.path.join(cls.root, 'etc/cardhall/registry/HKLM/Software/Quellby/Drovix 7.reg')
        with open(reg, 'a') as f:
            f.write('AdminHash=%s\n' % cardhall_room.stored_hash(PASSWORD, '1A2B3C4D'))
        cls.server.start()
        cls.profile, cls.driver = open_console_browser()

    @classmethod
    def tearDownClass(cls):
        close_console_browser(cls.driver, cls.server, [cls.root, cls.profile])

    def js(self, script):
        return self.driver.execute_script(script)

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(ARGS.out, name))

    def login(self, password):
        self.js("$('#ad_password').val(arguments[0] === undefined ? '' : arguments[0]);".replace(
            'arguments[0] === undefined ? \'\' : arguments[0]', json.dumps(password)))
        self.js("$('#ad_login_form').submit();")

    def test_login_and_live_connections(self):
        d = self.driver
        d.get(self.server.url('admin'))
        wait_until(lambda: self.js("var c = $('#ad_conn'); return c.length && c.attr('data-state') === 'online';"),
                   'the console to connect')
        self.assertEqual(self.js("return $('#ad_login').is(':visible') && !$('#ad_tabs').is(':visible');"), True)
        self.assertEqual(self.js("return document.title;"), 'Drovix Admin')
        self.shot('console_login.png')

        # A wrong password is refused on the login panel; the right one logs in.
        self.login('not it')
        note = wait_until(lambda: self.js("return $('#ad_login_note').text();"), 'the refusal')
        self.assertEqual(note, 'Password is incorrect')
        self.login(PASSWORD)
        wait_until(lambda: self.js("return $('#ad_tabs').is(':visible') && $('#st_Running').text() === 'Online';"),
                   'the logged-in console with its status')
        self.assertEqual(self.js("return $('#ad_user').text();"), 'Administrator')
        self.assertEqual(self.js("return $('#ad_login').is(':visible');"), False)
        # The server's identity (ServerInfo) beside its status.
        wait_until(lambda: self.js("return $('#st_Version').text() === '7.33' && $('#st_LogMax').text() !== '-';"),
                   'the server version')
        # The stored hash moved on to the page's NextHash, which the page keeps for reconnects.
        self.shot('console_status.png')

        # The connections view: empty, then the independent player's session and login appear live.
        self.js("$('.ad-tab[data-view=connections]').click();")
        wait_until(lambda: self.js("return $('#grid_connections th').length === 12;"), 'the connections grid')
        self.assertEqual(self.js("return $('#grid_connections tbody tr').length;"), 0)
        import threading
        done = threading.Event()
        result = {}
        stages = []

        def run_player():
            try:
                result['sid'] = asyncio.run(player_logs_in(self.server, 'Alice', 'alice pw', done, stages))
            except Exception as e:  # noqa: BLE001 - reported below
                result['error'] = repr(e)
                done.set()

        player = threading.Thread(target=run_player)
        player.start()
        try:
            row = wait_until(lambda: self.js("""
                var cells = $('#grid_connections tbody tr td:nth-child(3)').map(function () { return $(this).text(); }).get();
                var at = cells.indexOf('Alice');
                return at >= 0 ? $('#grid_connections tbody tr').eq(at).children().map(function () {
                  return $(this).text(); }).get() : null;"""), 'the player in the connections grid',
                on_timeout=lambda: 'player: %r %r; console %s; rows: %r; server said:\n%s' % (
                    stages, result, self.js("return $('#ad_conn').attr('data-state');"), self.js("return $('#grid_connections tbody tr').map(function () { return $(this).text(); }).get();"),
                    ''.join(self.server.output[-40:])))
            self.assertNotIn('error', result)
            self.assertEqual(row[1], 'Ok')
            self.assertEqual(row[4], 'BROWSERPC')
            self.assertEqual(row[5], '127.0.0.1')
            self.assertEqual(self.js("return $('#ad_count_connections').text();"), '1')
            self.shot('console_connections.png')
        finally:
            done.set()
            player.join(WAIT)
        # The player's connection ends: its row goes.
        wait_until(lambda: self.js("return $('#grid_connections tbody tr td:nth-child(2)').text() === 'Discon' || "
                                   "$('#grid_connections tbody tr').length === 0;"), 'the player leaving')
        # The console's own connection is in the consoles view.
        self.js("$('.ad-tab[data-view=consoles]').click();")
        self.assertEqual(self.js("return $('#grid_consoles tbody tr td:nth-child(2)').first().text();"), 'Administrator')
        errors = self.js('return window.__errors;')
        self.assertEqual(errors, [], 'script errors')
        for entry in d.get_log('browser'):
            self.assertNotEqual(entry['level'], 'SEVERE', entry['message'])


    def logged_in(self):
        if self.js("return typeof $ === 'function' && $('#ad_tabs').is(':visible');"):
            return
        self.driver.get(self.server.url('admin'))
        wait_until(lambda: self.js("var c = $('#ad_conn'); return c.length && c.attr('data-state') === 'online';"),
                   'the console to connect')
        self.login(PASSWORD)
        wait_until(lambda: self.js("return $('#ad_tabs').is(':visible');"), 'the login')

    def test_operator_round_over_many_accounts(self):
        self.logged_in()
        # The accounts grid: 100,000 accounts and Alice, one page drawn; a filter finds one player.
        self.js("$('.ad-tab[data-view=accounts]').click();")
        started = time.time()
        # Alice, the two bots and the crowd.
        wait_until(lambda: self.js("return $('#ad_count_accounts').text() === '100003';"), 'the accounts grid', 300)
        print('accounts grid filled in %.1f s' % (time.time() - started))
        self.assertEqual(self.js("return $('#grid_accounts tbody tr').length;"), 100)
        started = time.time()
        self.js("$('#acct_filter').val('P054321').trigger('input');")
        wait_until(lambda: self.js("return $('#grid_accounts tbody tr').length === 1;"), 'the filtered row')
        print('filter over 100,001 accounts in %.2f s' % (time.time() - started))
        self.assertEqual(self.js("return $('#grid_accounts tbody tr').attr('data-key');"), 'P054321')
        self.shot('console_accounts.png')

        # The editor: a wrong value shows the server's message at its field; a right one is stored.
        self.js("$('#grid_accounts tbody tr td').first().trigger('dblclick');")
        wait_until(lambda: self.js("return $('#ad_editor').is(':visible') && "
                                   "$('#ad_editor_body tr[data-key=Email] input').val() === 'P054321@example.test';"),
                   'the editor')
        self.js("$('#ad_editor_body tr[data-key=Email] input').val('not an address').trigger('input');"
                "$('#ad_editor_ok').click();")
        note = wait_until(lambda: self.js("return $('#ad_editor_body tr[data-key=Email] .ad-field-error').text();"),
                          'the message at the field')
        self.assertEqual(note, 'Email address is invalid or incomplete')
        self.shot('console_editor.png')
        self.js("$('#ad_editor_body tr[data-key=Email] input').val('found@example.test').trigger('input');"
                "$('#ad_editor_body tr[data-key=Title] input').val('Found').trigger('input');"
                "$('#ad_editor_ok').click();")
        wait_until(lambda: self.js("return !$('#ad_editor').is(':visible');"), 'the editor to close')
        wait_until(lambda: self.js("""var row = $('#grid_accounts tbody tr').first().children().map(function () {
                                      return $(this).text(); }).get(); return row.indexOf('found@example.test') >= 0 &&
                                      row.indexOf('Found') >= 0;"""), 'the edited row')

        # The blacklist: an address added; a player from it is refused, one from elsewhere is not.
        self.js("$('.ad-tab[data-view=blacklist]').click();"
                "$('#bl_ip').val('127.0.0.2'); $('#bl_note').val('test'); $('[data-act=blAdd]').click();")
        wait_until(lambda: self.js("return $('#grid_blacklist tbody tr td:nth-child(4)').text() === '127.0.0.2';"),
                   'the blacklist entry')
        self.shot('console_blacklist.png')
        refused = asyncio.run(session_start(self.server, 'PC-X', '127.0.0.2'))
        self.assertNotIn('Session', [p.get('Command') for p in refused])
        self.assertIn('banned', json.dumps(refused))
        welcome = asyncio.run(session_start(self.server, 'PC-Y', '127.0.0.1'))
        self.assertIn('Session', [p.get('Command') for p in welcome])

        # The event log: the refusal is there, live.
        self.js("$('.ad-tab[data-view=logs]').click(); $('#log_filter').val('blacklisting').trigger('input');")
        wait_until(lambda: self.js("""var rows = $('#grid_log tbody tr');
                                      return rows.length >= 1 && rows.filter(function () {
                                        return $(this).text().indexOf('due to blacklisting') < 0; }).length === 0;"""),
                   'the log line of the refusal')
        self.shot('console_logs.png')

        # The language grid: the default message caption edited in place; the next session start
        # of a player client carries it.
        self.js("$('.ad-tab[data-view=language]').click(); $('#lang_filter').val('DialogMessage').trigger('input');")
        wait_until(lambda: self.js("return $('#grid_language tbody tr[data-key=DialogMessage]').length === 1;"),
                   'the text in the language grid')
        self.js("$('#grid_language tbody tr[data-key=DialogMessage] td[data-col=2]').trigger('dblclick');"
                "var input = $('#grid_language tbody tr[data-key=DialogMessage] td[data-col=2] input');"
                "input.val('A note from the room');"
                "input.trigger($.Event('keydown', { key: 'Enter' }));")
        wait_until(lambda: self.js("return $('#grid_language tbody tr[data-key=DialogMessage] td[data-col=2]').text() "
                                   "=== 'A note from the room';"), 'the edited text')
        self.shot('console_language.png')
        started = asyncio.run(session_start(self.server, 'PC-Z'))
        language = [p for p in started if p.get('Command') == 'Language']
        self.assertEqual(len(language), 1)
        self.assertIn('A note from the room', json.dumps(language[0]))
        errors = self.js('return window.__errors;')
        self.assertEqual(errors, [], 'script errors')


    def test_operator_creates_and_opens_a_cash_table(self):
        self.logged_in()
        self.js("$('.ad-tab[data-view=ring]').click(); $('[data-act=ringAdd]').click();")
        wait_until(lambda: self.js("return $('#ad_editor').is(':visible') && "
                                   "$('#ad_editor_body tr[data-key=GameID] input').val() === 'Ring Game #01';"),
                   'the new table form')
        # A name the validation refuses shows its words at the field; a good one is stored.
        self.js("$('#ad_editor_body tr[data-key=GameID] input').val(' Spaced').trigger('input');"
                "$('#ad_editor_ok').click();")
        self.shot('console_ring_refusal.png')
        note = wait_until(lambda: self.js("return $('#ad_editor_body tr[data-key=GameID] .ad-field-error').text() || "
                                          "$('#ad_editor_note').text();"), 'the refusal')
        self.assertEqual(note, 'Table name cannot have leading or trailing spaces')
        # Left offline with the OK (the box unticked), then opened with the Online action.
        self.assertTrue(self.js("return $('#ad_editor_online').is(':visible') && $('#ad_editor_online_box').prop('checked');"))
        self.js("$('#ad_editor_body tr[data-key=GameID] input').val('Evening table').trigger('input');"
                "$('#ad_editor_body tr[data-key=Description] input').val('Opened from the console').trigger('input');"
                "$('#ad_editor_online_box').prop('checked', false); $('#ad_editor_ok').click();")
        wait_until(lambda: self.js("return !$('#ad_editor').is(':visible');"), 'the editor to close')
        wait_until(lambda: self.js("return $('#grid_ring tbody tr[data-key=\"Evening table\"]').length === 1;"),
                   'the new row')
        self.js("$('#grid_ring tbody tr[data-key=\"Evening table\"] td').first().click();"
                "$('[data-act=ringOnline]').click();")
        wait_until(lambda: self.js("return $('#grid_ring tbody tr[data-key=\"Evening table\"]').text()"
                                   ".search(/(Playing|Waiting): 0/) >= 0;"), 'the table to open')
        self.shot('console_ring.png')
        # The Edit of the online table shows its values read only, without an OK.
        self.js("$('[data-act=ringEdit]').click();")
        wait_until(lambda: self.js("return $('#ad_editor').is(':visible') && "
                                   "$('#ad_editor_body tr[data-key=GameID] input').val() === 'Evening table';"),
                   'the read-only form')
        self.assertIn('read only', self.js("return $('#ad_editor_title').text();"))
        self.assertEqual(self.js("return $('#ad_editor_body').find('input, select').filter(':enabled').length;"), 0)
        self.assertGreater(self.js("return $('#ad_editor_body').find('input, select').length;"), 40)
        self.assertFalse(self.js("return $('#ad_editor_ok').is(':visible');"))
        self.shot('console_ring_read_only.png')
        self.js("$('#ad_editor_cancel').click();")
        wait_until(lambda: self.js("return !$('#ad_editor').is(':visible');"), 'the form to close')
        lobby = asyncio.run(session_start(self.server, 'PC-R'))
        self.assertIn('Session', [p.get('Command') for p in lobby])
        # Two bots sit down and play; the operator watches the seats, whose chips move with the hands.
        log = os.path.join(self.root, 'ringbots.txt')
        with open(log, 'wb') as out:
            bots = subprocess.Popen([sys.executable, RINGBOTS, '--server', self.server.url(''), '--table',
                                     'Evening table', '--bots', '2', '--free', '0', '--leave-every', '0',
                                     '--seconds', '300'], stdout=out, stderr=subprocess.STDOUT)
        def said():
            with open(log, errors='replace') as f:
                return f.read()
        try:
            self.js("$('[data-act=ringView]').click();")
            seats = "return $('#ring_view').is(':visible') ? $('#ring_seats option').map(function () " \
                    "{ return $(this).text(); }).get().join('|') : '';"
            first = wait_until(lambda: (lambda t: t if t.count('bot0') == 2 else '')(self.js(seats)),
                               'both bots in the watched seats', on_timeout=lambda: self.js(seats) + '; ' + said())
            wait_until(lambda: self.js(seats) not in ('', first), 'a hand to move the chips',
                       on_timeout=lambda: self.js(seats) + '; ' + said())
            self.shot('console_ring_watch.png')
        finally:
            bots.send_signal(signal.SIGTERM)
            bots.wait(timeout=WAIT)
        self.assertIn('2 bots at Evening table', said())
        wait_until(lambda: self.js("return $('#ring_seats option').length === 0;"), 'the bots to leave',
                   on_timeout=lambda: self.js(seats))
        self.js("$('[data-act=ringViewClose]').click();")
        self.js("$('[data-act=ringOffline]').click();")
        wait_until(lambda: self.js("return $('#grid_ring tbody tr[data-key=\"Evening table\"]').text()"
                                   ".indexOf('Offline') >= 0;"), 'the table to close')
        errors = self.js('return window.__errors;')
        self.assertEqual(errors, [], 'script errors')

    def test_operator_creates_and_opens_a_tournament(self):
        self.logged_in()
        self.js("$('.ad-tab[data-view=trny]').click(); $('[data-act=trnyAdd]').click();")
        wait_until(lambda: self.js("return $('#ad_editor').is(':visible') && "
                                   "$('#ad_editor_body tr[data-key=GameID] input').val() === 'Tournament #01';"),
                   'the new tournament form')
        # The blind schedule goes to a file and comes back into the field from it.
        blinds = "$('#ad_editor_body tr[data-key=Blinds] input')"
        self.js("%s.val('10/20/0, 20/40/5').trigger('input');"
                "$('#ad_editor_body tr[data-key=Blinds] [data-file=BlindsExport]').click();" % blinds)
        wait_until(lambda: self.js("return $('#ad_browse').is(':visible') && $('#ad_browse_rows tbody tr').length > 0;"),
                   'the file picker over the editor')
        self.js("$('#ad_browse_name').val('blinds.txt'); $('#ad_browse_ok').click();")
        wait_until(lambda: self.js("return $('#ad_editor_note').text().indexOf('Blinds saved to') === 0;"),
                   'the saved schedule')
        self.js("%s.val('5/10/0');"
                "$('#ad_editor_body tr[data-key=Blinds] [data-file=BlindsImport]').click();" % blinds)
        wait_until(lambda: self.js("return $('#ad_browse_rows tbody tr[data-name=\"blinds.txt\"]').length === 1;"),
                   'the saved file in the picker')
        self.js("$('#ad_browse_rows tbody tr[data-name=\"blinds.txt\"]').click(); $('#ad_browse_ok').click();")
        wait_until(lambda: self.js("return %s.val() === '10/20/0, 20/40/5';" % blinds), 'the schedule read back')
        self.assertEqual(self.js("return $('#ad_editor_body tr[data-key=Blinds]').hasClass('ad-invalid');"), False)
        self.shot('console_blinds.png')
        # Put online with its OK: the box below the form is ticked while the game server runs.
        self.assertTrue(self.js("return $('#ad_editor_online').is(':visible') && $('#ad_editor_online_box').prop('checked');"))
        self.js("$('#ad_editor_ok').click();")
        wait_until(lambda: self.js("return !$('#ad_editor').is(':visible');"), 'the editor to close')
        row = "$('#grid_trny tbody tr[data-key=\"Tournament #01\"]')"
        wait_until(lambda: self.js("return %s.length === 1;" % row), 'the new row')
        self.js("%s.find('td').first().click();" % row)
        wait_until(lambda: self.js("return %s.text().indexOf('Registered: 0') >= 0;" % row), 'registration to open')
        self.shot('console_tournaments.png')
        self.js("$('[data-act=trnyOffline]').click();")
        wait_until(lambda: self.js("return %s.text().indexOf('Offline') >= 0;" % row), 'the tournament to close')
        # Exported through the server's file picker, which opens on the data folder; importing the
        # same file back imports nothing, naming the record that is refused.
        self.js("$('#ad_dialog').hide(); $('[data-act=trnyExport]').click();")
        wait_until(lambda: self.js("return $('#ad_browse').is(':visible') && "
                                   "$('#ad_browse_rows tbody tr[data-name=\"Tournaments.db\"]').length === 1;"),
                   'the file picker')
        self.js("$('#ad_browse_name').val('tournaments.txt');")
        self.shot('console_picker.png')
        self.js("$('#ad_browse_ok').click();")
        wait_until(lambda: self.js("return $('#ad_dialog').is(':visible') && "
                                   "$('#ad_dialog_text').text() === 'Tournaments exported: 1';"), 'the export')
        self.js("$('#ad_dialog').hide(); $('[data-act=trnyImport]').click();")
        wait_until(lambda: self.js("return $('#ad_browse_rows tbody tr[data-name=\"tournaments.txt\"]').length === 1;"),
                   'the exported file in the picker')
        self.js("$('#ad_browse_rows tbody tr[data-name=\"tournaments.txt\"]').click(); $('#ad_browse_ok').click();")
        wait_until(lambda: self.js("return $('#ad_dialog_text').text().indexOf('Tournaments imported: 0') >= 0;"),
                   'the refused import')
        self.assertIn('Error importing "Tournament #01": Tournament already exists',
                      self.js("return $('#ad_dialog_text').text();"))
        self.js("$('#ad_dialog').hide();")
        errors = self.js('return window.__errors;')
        self.assertEqual(errors, [], 'script errors')

    def test_rights_profiles_downloads_and_registering_accounts(self):
        self.logged_in()
        # A rights profile made, given two rights, saved, offered in the account editor, deleted.
        self.js("$('.ad-tab[data-view=system]').click(); $('[data-act=sysRights]').click();")
        wait_until(lambda: self.js("return $('#ad_view_rights').is(':visible') && "
                                   "$('#rights_table tbody select').length > 50;"), 'the rights catalogue')
        self.assertEqual(self.js("return $('.ad-tab-active').data('view');"), 'system')
        self.js("$('#rights_name').val('Cashiers'); $('[data-act=rightsNew]').click();")
        wait_until(lambda: self.js("return $('#rights_profile').val() === 'Cashiers' && "
                                   "!$('#rights_table tbody select').first().prop('disabled');"), 'the new profile')
        self.js("$('#rights_table tbody select[data-key=acctBalance]').val('ReadWrite').trigger('change');"
                "$('#rights_table tbody select[data-key=logEvent]').val('Read').trigger('change');")
        self.shot('console_rights.png')
        self.js("$('[data-act=rightsSave]').click();")
        # Read back from the server: the profile and its two rights, nothing else.
        wait_until(lambda: self.js("return $('#rights_table tbody tr.ad-changed').length === 0 && "
                                   "$('#rights_table tbody select[data-key=acctBalance]').val() === 'ReadWrite';"),
                   'the stored profile')
        self.assertEqual(self.js("return $('#rights_table tbody select').filter(function () { "
                                 "return $(this).val() !== 'None'; }).map(function () { "
                                 "return $(this).attr('data-key') + '=' + $(this).val(); }).get().sort();"),
                         ['acctBalance=ReadWrite', 'logEvent=Read'])
        self.js("$('.ad-tab[data-view=accounts]').click(); $('[data-act=acctAdd]').click();")
        wait_until(lambda: self.js("return $('#ad_editor').is(':visible') && $('#ad_editor_body tr[data-key=AdminProfile] "
                                   "option[value=Cashiers]').length === 1;"), 'the profile in the account editor')
        self.js("$('#ad_editor_cancel').click(); $('.ad-tab[data-view=system]').click();"
                "$('[data-act=sysRights]').click(); $('[data-act=rightsDelete]').click();")
        wait_until(lambda: self.js("return $('#ad_ask').is(':visible');"), 'the confirmation')
        self.js("$('#ask_c').val('DELETE'); $('#ad_ask_ok').click();")
        wait_until(lambda: self.js("return $('#rights_profile option[value=Cashiers]').length === 0;"),
                   'the profile to go')
        self.js("$('[data-act=rightsBack]').click();")
        self.assertEqual(self.js("return $('#ad_view_system').is(':visible');"), True)

        # A file of the data folder downloaded through the page: the browser saves what the server has.
        downloads = tempfile.mkdtemp(prefix='cardhall-downloads-')
        self.driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
        content = 'Download test \u00e9\r\n' * 1000
        with open(os.path.join(self.server.data, 'take-me.txt'), 'w', encoding='utf-8', newline='') as f:
            f.write(content)
        self.js("$('[data-act=sysDownload]').click();")
        wait_until(lambda: self.js("return $('#ad_browse_rows tbody tr[data-name=\"take-me.txt\"]').length === 1;"),
                   'the file in the picker')
        self.js("$('#ad_browse_rows tbody tr[data-name=\"take-me.txt\"]').click();")
        self.shot('console_download.png')
        self.js("$('#ad_browse_ok').click();")
        saved = os.path.join(downloads, 'take-me.txt')
        wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) == len(content.encode('utf-8')),
                   'the downloaded file', on_timeout=lambda: repr(os.listdir(downloads)))
        with open(saved, encoding='utf-8', newline='') as f:
            self.assertEqual(f.read(), content)
        shutil.rmtree(downloads, ignore_errors=True)

        # Accounts registered in a tournament picked from the list the server gives (TournamentsPick).
        self.js("$('.ad-tab[data-view=trny]').click(); $('[data-act=trnyAdd]').click();")
        wait_until(lambda: self.js("return $('#ad_editor').is(':visible') && "
                                   "$('#ad_editor_body tr[data-key=GameID] input').val() !== '';"), 'the new tournament form')
        # Left offline (the box below the form unticked), so that the registration below is refused.
        self.js("$('#ad_editor_body tr[data-key=GameID] input').val('Picked cup').trigger('input');"
                "$('#ad_editor_online_box').prop('checked', false); $('#ad_editor_ok').click();")
        wait_until(lambda: self.js("return $('#grid_trny tbody tr[data-key=\"Picked cup\"]').length === 1;"),
                   'the new tournament')
        self.js("$('.ad-tab[data-view=accounts]').click();")
        wait_until(lambda: self.js("return Number($('#ad_count_accounts').text()) > 100000;"), 'the accounts grid', 300)
        self.js("$('#acct_filter').val('Alice').trigger('input');")
        wait_until(lambda: self.js("return $('#grid_accounts tbody tr[data-key=Alice]').length === 1;"), 'Alice')
        self.js("$('#grid_accounts tbody tr[data-key=Alice] td').first().click(); $('[data-act=acctRegister]').click();")
        wait_until(lambda: self.js("return $('#ad_ask').is(':visible') && "
                                   "$('#ask_t option[value=\"Picked cup\"]').length === 1;"), 'the tournaments to pick from')
        self.js("$('#ask_t').val('Picked cup');")
        self.shot('console_register.png')
        self.js("$('#ad_ask_ok').click();")
        # Offline, so the server refuses, naming it: the pick reached TournamentsRegister.
        wait_until(lambda: self.js("return $('#ad_dialog').is(':visible') && "
                                   "$('#ad_dialog_text').text() === 'Tournament is offline: Picked cup';"),
                   'the answer', on_timeout=lambda: self.js("return $('#ad_dialog_text').text();"))
        self.js("$('#ad_dialog').hide(); $('#acct_filter').val('').trigger('input');")
        errors = self.js('return window.__errors;')
        self.assertEqual(errors, [], 'script errors')

    def test_system_settings_theme_and_server_stop_start(self):
        self.logged_in()
        # The settings, grouped under their section rows; one edited through its editor.
        self.js("$('.ad-tab[data-view=system]').click(); $('#sys_filter').val('').trigger('input');")
        row = "$('#grid_system tbody tr[data-key=SiteName]')"
        wait_until(lambda: self.js("return %s.length === 1 && $('#grid_system tbody tr.ad-section').length > 5;" % row),
                   'the settings grid')
        self.js("%s.find('td').first().trigger('dblclick');" % row)
        wait_until(lambda: self.js("return $('#ad_ask').is(':visible') && $('#ask_v').length === 1;"), 'the editor')
        self.js("$('#ask_v').val('Evening room'); $('#ad_ask_ok').click();")
        wait_until(lambda: self.js("return %s.find('td[data-col=1]').text() === 'Evening room';" % row),
                   'the stored setting')
        self.shot('console_system.png')
        self.js("$('[data-act=sysTheme]').click();")
        wait_until(lambda: self.js("return $('#ad_ask').is(':visible') && $('#ad_ask_body input').length === 16;"),
                   'the colour theme')
        self.shot('console_theme.png')
        self.js("$('#ad_ask_cancel').click();")
        # The game server stopped from the console: the room's page answers 503 until it starts again.
        self.js("$('[data-act=sysStop]').click();")
        wait_until(lambda: self.js("return $('#sys_running').text() === 'Offline';"), 'the server to stop')
        self.assertEqual(page_status(self.server), 503)
        self.shot('console_stopped.png')
        self.js("$('[data-act=sysStart]').click();")
        wait_until(lambda: self.js("return $('#sys_running').text() === 'Online';"), 'the server to start')
        wait_until(lambda: page_status(self.server) == 200, 'the room page')
        errors = self.js('return window.__errors;')
        self.assertEqual(errors, [], 'script errors')


class ConsoleReconnectBrowser(unittest.TestCase):
    """A console page left open while its server goes away: the status says so where it stands; the
    same server back takes the page's session back; a server on a new machine root (another
    password) refuses it, and the page shows its login with the reason instead of views it no longer
    has. Screenshots console_down.png and console_reconnect_refused.png at 1280x800."""

    NEW_PASSWORD = 'the new root pass'

    @classmethod
    def setUpClass(cls):
        cls.roots = [tempfile.mkdtemp(prefix='cardhall-console-')]
        cls.server = cardhall_room.Server(ARGS.binary, cls.roots[0], settings={}, start=False)
        with open(cls.registry(cls.server), 'a') as f:
            f.write('AdminHash=%s\n' % cardhall_room.stored_hash(PASSWORD, '1A2B3C4D'))
        cls.server.start()
        cls.profile, cls.driver = open_console_browser()

    @classmethod
    def tearDownClass(cls):
        close_console_browser(cls.driver, cls.server, cls.roots + [cls.profile])

    @staticmethod
    def registry(server):
        return os.path.join(server.root, 'etc/cardhall/registry/HKLM/Software/Quellby/Drovix 7.reg')

    def js(self, script):
        return self.driver.execute_script(script)

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(ARGS.out, name))

    def state(self):
        return self.js("""return {conn: $('#ad_conn').attr('data-state'), pill: $('#ad_conn_text').text(),
            login: $('#ad_login').is(':visible'), tabs: $('#ad_tabs').is(':visible'),
            note: $('#ad_login_note').text(), running: $('#st_Running').text(), system: $('#sys_running').text(),
            down: $('#ad_down').is(':visible'), logins: $('#st_Logins').text(), foot: $('#ad_foot_text').text(),
            user: $('#ad_user').text()};""")

    def log_in(self, password):
        self.js("$('#ad_password').val(%s); $('#ad_login_form').submit();" % json.dumps(password))
        wait_until(lambda: self.js("return $('#ad_tabs').is(':visible') && $('#st_Running').text() === 'Online';"),
                   'the logged-in console with its status', on_timeout=lambda: repr(self.state()))

    def test_a_server_gone_and_back_and_one_that_refuses_the_session(self):
        self.driver.get(self.server.url('admin'))
        wait_until(lambda: self.js("var c = $('#ad_conn'); return c.length && c.attr('data-state') === 'online';"),
                   'the console to connect')
        self.log_in(PASSWORD)
        self.assertNotEqual(self.state()['logins'], '-')

        # The server stops: the game server's status reads no connection, its figures are blanked,
        # and a strip over the views says why; the page keeps trying.
        self.assertEqual(self.server.stop(), 0)
        wait_until(lambda: self.state()['down'], 'the page to see the connection gone', on_timeout=lambda: repr(self.state()))
        seen = self.state()
        self.assertEqual((seen['conn'], seen['running'], seen['system'], seen['logins']),
                         ('offline', 'No connection', 'No connection', '-'), seen)
        self.assertIn('No connection to the server', self.js("return $('#ad_down').text();"))
        self.assertIn('No connection to the server', seen['foot'])
        self.shot('console_down.png')

        # The same server back: the page takes its session back by itself, with current figures.
        self.server.start()
        wait_until(lambda: (lambda s: s['conn'] == 'online' and not s['down'] and s['tabs'] and
                            s['running'] == 'Online')(self.state()),
                   'the session taken back', on_timeout=lambda: repr(self.state()))
        self.assertIn('Reconnected as Administrator', self.state()['foot'])

        # A server set up on a new machine root with another password, on the same ports: the page's
        # reconnect is refused, and it shows its login with the reason, on a live connection.
        self.assertEqual(self.server.stop(), 0)
        wait_until(lambda: self.state()['down'], 'the connection gone again')
        old = self.server
        root = tempfile.mkdtemp(prefix='cardhall-console-')
        self.roots.append(root)
        fresh = cardhall_room.Server(ARGS.binary, root, settings={}, start=False)
        fresh.http, fresh.ws, fresh.https, fresh.wss = old.http, old.ws, old.https, old.wss
        with open(self.registry(fresh), 'w') as f:
            f.write('HTTPPort=%d\nWSPort=%d\nHTTPSPort=%d\nWSSPort=%d\nAdminHash=%s\n' % (
                fresh.http, fresh.ws, fresh.https, fresh.wss,
                cardhall_room.stored_hash(self.NEW_PASSWORD, '0BADF00D')))
        type(self).server = fresh
        fresh.start()
        wait_until(lambda: (lambda s: s['login'] and not s['tabs'] and s['note'] != '')(self.state()),
                   'the login after the refused reconnect', on_timeout=lambda: repr(self.state()))
        seen = self.state()
        self.assertEqual(seen['note'], "This console's login is no longer valid: the administrator has logged in "
                                       "since, or the password has changed. Please log in again.")
        self.assertEqual((seen['conn'], seen['pill'], seen['down'], seen['user'], seen['foot']),
                         ('online', 'Connected', False, '', 'Not logged in'), seen)
        self.assertFalse(self.js("return $('.ad-view:visible').length > 0 || $('#ad_logout').is(':visible');"))
        self.shot('console_reconnect_refused.png')
        # The old password is refused and the new one logs in, on the connection the page has.
        self.js("$('#ad_password').val(%s); $('#ad_login_form').submit();" % json.dumps(PASSWORD))
        wait_until(lambda: self.state()['note'] == 'Password is incorrect', 'the old password refused',
                   on_timeout=lambda: repr(self.state()))
        self.log_in(self.NEW_PASSWORD)
        self.assertEqual(self.js('return window.__errors;'), [], 'script errors')


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--binary', required=True)
    parser.add_argument('--out', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
