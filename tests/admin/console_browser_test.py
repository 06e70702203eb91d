#!/usr/bin/env python3
"""The administration console in a real browser: headless Chromium, driven through chromium-driver,
loads the console page from the real server binary, logs in through the page (the page computes the
salted hashes), and watches the live connections grid while an independent player client (python3
websockets) connects and logs in.

  console_browser_test.py --binary build/asan/cardhall --out build/asan

Screenshots at 1280x800 go to the --out folder: console_login.png, console_status.png and
console_connections.png."""
import argparse
import asyncio
import json
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import cardhall_room  # noqa: E402  (the server binary in a room of its own)
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

ARGS = None
WAIT = 60
PASSWORD = 'console \u00e9 pass'

ERROR_RECORDER = """
window.__errors = [];
window.addEventListener('error', function (e) { window.__errors.push('error: ' + e.message); });
window.addEventListener('unhandledrejection', function (e) { window.__errors.push('rejection: ' + e.reason); });
"""


def wait_until(test, what, timeout=WAIT):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError('timed out waiting for ' + what)


async def player_logs_in(server, name, password, done):
    """A player client of our own: session, login; stays connected until `done` is set."""
    import websockets
    async with websockets.connect(server.ws_url(), open_timeout=WAIT, origin=server.origin()) as ws:
        pnum = 1

        async def packet(command):
            while True:
                p = json.loads(await asyncio.wait_for(ws.recv(), WAIT))
                if p.get('Command') == command:
                    return p

        await ws.send(json.dumps({'Response': 'Session', 'ID': '', 'PNum': pnum, 'PC': 'BROWSERPC',
                                  'Version': '7.33', 'Language': 0, 'SitePassword': ''}))
        sid = (await packet('Session'))['ID']
        pnum += 1
        await ws.send(json.dumps({'Response': 'LoginRequest', 'ID': sid, 'PNum': pnum, 'Player': name}))
        salt = (await packet('LoginSalt'))['Salt']
        pnum += 1
        await ws.send(json.dumps({'Response': 'Login', 'ID': sid, 'PNum': pnum, 'Player': name,
                                  'Hash': cardhall_room.login_hash(password, salt),
                                  'NextHash': cardhall_room.stored_hash(password, '0F0E0D0C'), 'ValCode': ''}))
        login = await packet('Login')
        assert login.get('Status') == 'Ok', login
        while not done.is_set():
            await asyncio.sleep(0.1)
    return sid


class ConsoleBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='cardhall-console-')
        # A first start makes the stores; the player and the console's password go in while stopped.
        cls.server = cardhall_room.Server(ARGS.binary, cls.root, settings={})  # AutoStart: the game server online
        cls.server.stop()
        cardhall_room.add_players(cls.server.data, [('Alice', 'alice pw', '100')])
        reg = os.path.join(cls.root, 'etc/cardhall/registry/HKLM/Software/Quellby/Drovix 7.reg')
        with open(reg, 'a') as f:
            f.write('AdminHash=%s\n' % cardhall_room.stored_hash(PASSWORD, '1A2B3C4D'))
        cls.server.start()
        cls.profile = tempfile.mkdtemp(prefix='cardhall-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync',
                     '--disable-dev-shm-usage', '--window-size=1280,800', '--user-data-dir=' + cls.profile):
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        cls.driver = webdriver.Chrome(service=Service(executable_path='/usr/bin/chromedriver'), options=options)
        cls.driver.set_page_load_timeout(WAIT)
        cls.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': ERROR_RECORDER})
        # The window's inner size is the screenshots' size.
        cls.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                   {'width': 1280, 'height': 800, 'deviceScaleFactor': 1, 'mobile': False})

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        finally:
            code = cls.server.stop()
            shutil.rmtree(cls.root, ignore_errors=True)
            shutil.rmtree(cls.profile, ignore_errors=True)
        if code != 0:
            raise RuntimeError('the server exited with %s:\n%s' % (code, ''.join(cls.server.output)))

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
        # The stored hash moved on to the page's NextHash, which the page keeps for reconnects.
        self.shot('console_status.png')

        # The connections view: empty, then the independent player's session and login appear live.
        self.js("$('.ad-tab[data-view=connections]').click();")
        wait_until(lambda: self.js("return $('#grid_connections th').length === 12;"), 'the connections grid')
        self.assertEqual(self.js("return $('#grid_connections tbody tr').length;"), 0)
        import threading
        done = threading.Event()
        result = {}

        def run_player():
            try:
                result['sid'] = asyncio.run(player_logs_in(self.server, 'Alice', 'alice pw', done))
            except Exception as e:  # noqa: BLE001 - reported below
                result['error'] = repr(e)
                done.set()

        player = threading.Thread(target=run_player)
        player.start()
        try:
            row = wait_until(lambda: self.js("""
                var cells = $('#grid_connections tbody tr td:nth-child(3)').map(function () { return $(this).text(); }).get();
                return cells.indexOf('Alice') >= 0 ? $('#grid_connections tbody tr').first().children().map(function () {
                  return $(this).text(); }).get() : null;"""), 'the player in the connections grid')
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


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--binary', required=True)
    parser.add_argument('--out', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
