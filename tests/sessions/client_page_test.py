#!/usr/bin/env python3
"""The player client in a real browser: headless Chromium, driven through chromium-driver, loads the
start page from the real server binary on loopback ports and runs its scripts.

  client_page_test.py --binary build/asan/cardhall --out build/asan

Checks that the page loads without a script error, that the client draws its lobby frame and
attempts its WebSocket at params.packetPort, and that request values that could end a script
block or a string still give a page without a script error. A screenshot of each page goes to
the --out folder (client_page.png, client_page_bad_input.png)."""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import cardhall_room  # noqa: E402  (the server binary in a room of its own)
import headless_chromium  # noqa: E402

ARGS = None

# Records every script error and console error from the first script of each page on.
ERROR_RECORDER = """
window.__errors = [];
window.addEventListener('error', function (e) { window.__errors.push('error: ' + e.message); });
window.addEventListener('unhandledrejection', function (e) { window.__errors.push('rejection: ' + e.reason); });
(function () {
  var original = console.error;
  console.error = function () {
    window.__errors.push('console: ' + Array.prototype.join.call(arguments, ' '));
    return original.apply(console, arguments);
  };
})();
"""


# The game clock of the browser tests' servers runs this many times the real one (CARDHALL_GAME_SPEED):
# the pauses of the hand flow (between hands, at a showdown) shrink to a third, while every step still
# comes in its order. Where a page must answer in time (a turn, a question, a reserved seat) or a
# picture must show what stands now (a showdown, a break, an offer), the test holds this clock
# (server.clock_held()) from the moment it sees the state until it is done, so that no slow machine
# lets a clock run out behind it.
GAME_SPEED = 3


class Server(cardhall_room.Server):
    """cardhall --foreground (the binary of --binary) in a machine root of its own, with AutoStart on,
    any further settings given and the game clock at GAME_SPEED."""

    def __init__(self, root, settings=None, env=None, speed=GAME_SPEED):
        super().__init__(ARGS.binary, root, {} if settings is None else settings,
                         env=dict({'CARDHALL_GAME_SPEED': str(speed)}, **(env or {})))


class ClientPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='cardhall-browser-')
        cls.server = Server(cls.root)
        cls.profile = tempfile.mkdtemp(prefix='cardhall-chromium-')
        cls.driver = headless_chromium.open_chromium(cls.profile, logging={'browser': 'ALL', 'performance': 'ALL'})
        cls.driver.set_page_load_timeout(60)
        cls.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': ERROR_RECORDER})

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

    def load(self, url, screenshot):
        self.driver.get_log('browser')  # drop what an earlier page left
        self.driver.get_log('performance')
        self.driver.get(url)
        # The client is drawn and its WebSocket has either opened or failed.
        deadline = time.time() + 60
        state = None
        while time.time() < deadline:
            state = self.driver.execute_script(
                "var l = document.getElementById('lobby'); return l ? l.getAttribute('data-connection') : null;")
            if state in ('open', 'closed'):
                break
            time.sleep(0.1)
        self.driver.save_screenshot(os.path.join(ARGS.out, screenshot))
        return state

    def assert_no_script_error(self):
        errors = self.driver.execute_script('return window.__errors;')
        self.assertEqual(errors, [], 'script errors')
        ws = "WebSocket connection to 'ws://127.0.0.1:%d/'" % self.server.ws
        for entry in self.driver.get_log('browser'):
            if entry['level'] != 'SEVERE':
                continue
            # The socket's failure is the browser's network report, not a fault of the page, as
            # long as the server does not take player connections yet.
            if entry.get('source') == 'network' and ws in entry['message']:
                continue
            self.fail('console error: %s' % entry['message'])

    def websocket_urls(self):
        urls = []
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Network.webSocketCreated':
                urls.append(message['params']['url'])
        return urls

    def assert_lobby_drawn(self):
        # The site's emblem: the page's own icon.
        deadline = time.time() + 30
        while time.time() < deadline and not self.driver.execute_script(
                "var l = document.querySelector('#lobby .ch-logo'); return l.complete && l.naturalWidth > 0;"):
            time.sleep(0.1)
        frame = self.driver.execute_script("""
          var lobby = document.getElementById('lobby');
          var box = lobby.getBoundingClientRect();
          var logo = document.querySelector('#lobby .ch-logo');
          return {
            width: box.width, height: box.height,
            visible: window.getComputedStyle(lobby).visibility === 'visible',
            tabs: document.querySelectorAll('#lobby .ch-tab').length,
            columns: Array.prototype.map.call(document.querySelectorAll('#lobby .ch-grid th'), function (th) { return th.textContent; }),
            logoLoaded: logo.complete && logo.naturalWidth === 128 && logo.getAttribute('src') === 'Image?Name=MobileIcon',
            loaderGone: window.getComputedStyle(document.getElementById('client_div')).backgroundImage === 'none',
            status: document.getElementById('connection_text').textContent,
            message: document.getElementById('games_message_text').textContent,
            siteId: document.getElementById('site_id').textContent
          };""")
        self.assertTrue(frame['visible'])
        self.assertGreater(frame['width'], 1000)
        self.assertGreater(frame['height'], 600)
        self.assertEqual(frame['tabs'], 2, 'cash games and tournaments; no sit & go tab unless the setting says so')
        self.assertEqual(frame['columns'][0], 'Table')
        self.assertTrue(frame['logoLoaded'], 'the site\'s emblem came from the image route')
        self.assertTrue(frame['loaderGone'])
        self.assertRegex(frame['siteId'], r'^[0-9A-F]{4}(-[0-9A-F]{4}){3}$')
        return frame

    def test_the_page_draws_its_lobby_and_attempts_its_websocket(self):
        state = self.load(self.server.url(), 'client_page.png')
        self.assertIn(state, ('open', 'closed'))
        self.assertEqual(self.driver.title, 'Cardhall test room')
        self.assertEqual(self.driver.execute_script('return params.packetPort;'), self.server.ws)
        self.assertEqual(self.driver.execute_script('return typeof jQuery;'), 'function')
        frame = self.assert_lobby_drawn()
        if state == 'closed':
            self.assertEqual(frame['message'], 'Websocket Connection Error')
            self.assertEqual(frame['status'], 'Websocket Connection Error')
        self.assert_no_script_error()
        self.assertIn('ws://127.0.0.1:%d/' % self.server.ws, self.websocket_urls())

    def test_request_values_that_could_end_the_script_still_give_a_working_page(self):
        login = 'a"b\'c\\d\r\ne\u2028f</script><script>window.__pwned = 1;</script>'
        table = "x</SCRIPT>\\'y"
        query = '?' + urllib.parse.urlencode({'LoginName': login, 'TableName': table, 'TableType': 'R'})
        state = self.load(self.server.url(query), 'client_page_bad_input.png')
        self.assertIn(state, ('open', 'closed'))
        self.assert_no_script_error()
        self.assertIsNone(self.driver.execute_script('return window.__pwned;'))
        self.assertEqual(self.driver.execute_script('return params.loginName;'), login)
        self.assertEqual(self.driver.execute_script('return params.tableName;'), table)
        self.assertEqual(self.driver.execute_script('return params.tableType;'), 'R')
        self.assert_lobby_drawn()


def part_of(tests, starts, part):
    """The tests of part K of N (part = (K, N)): the module's tests in their running order, cut
    before each test whose name begins with one of `starts` (N - 1 of them). Every test is in one
    part, a test added later too."""
    k, n = part
    if n != len(starts) + 1 or not 1 <= k <= n:
        sys.exit('--part %d/%d: the module has %d parts' % (k, n, len(starts) + 1))
    cuts = []
    for start in starts:
        at = [i for i, t in enumerate(tests) if t._testMethodName.startswith(start)]
        if not at:
            sys.exit('no test begins with %s' % start)
        cuts.append(at[0])
    bounds = [0] + cuts + [len(tests)]
    if bounds != sorted(bounds):
        sys.exit('the parts\' first tests are out of order: %s' % (starts,))
    return tests[bounds[k - 1]:bounds[k]]


def browser_test_main(*modules):
    """The main of every browser test: reads --binary and --out into ARGS of this module and of the
    given ones, checks that Chromium is there and runs the module's tests. With --part K/N only the
    K-th of the runs that the module's PART_STARTS (the first test of each later part) cut its
    tests into, so that CTest runs the parts of a long module side by side."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--binary', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--part')
    ARGS, rest = parser.parse_known_args()
    for module in modules:
        module.ARGS = ARGS
    os.makedirs(ARGS.out, exist_ok=True)
    for tool in ('/usr/bin/chromium', '/usr/bin/chromedriver'):
        if not os.path.exists(tool):
            sys.exit('%s is missing: tools/deps installs chromium and chromium-driver' % tool)
    if not ARGS.part:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
        return
    k, n = (int(x) for x in ARGS.part.split('/'))
    main = modules[0] if modules else sys.modules['__main__']

    def flat(suite):
        for t in suite:
            yield from flat(t) if isinstance(t, unittest.TestSuite) else (t,)
    tests = part_of(list(flat(unittest.defaultTestLoader.loadTestsFromModule(main))),
                    getattr(main, 'PART_STARTS', ()), (k, n))
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(tests))
    sys.exit(0 if result.wasSuccessful() else 1)


def main():
    browser_test_main()


if __name__ == '__main__':
    main()
