#!/usr/bin/python3
"""Bytes on the wire of the player page's first load, measured in headless Chromium (Debian's
chromium, chromium-driver and python3-selenium) against the real server binary:

  bench/first_load.py --binary build/release/cardhall

A room with one player and one cash table; a browser with an empty cache opens the front page (the
lobby with its grid), the player logs in and opens the table; then the page is loaded again with
the cache the first visit left. For each step: the HTTP requests, the bytes they took on the wire
(headers and bodies as sent, compressed or not) and the WebSocket bytes (frames' payloads)."""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'support'))
import cardhall_room  # noqa: E402

TABLE = 'Bench Table'
GAMES = {TABLE: {'GameID': TABLE, 'AutoStart': 'Yes', 'Seats': '6', 'GameType': "No Limit Hold'em", 'SmallBlind': '1',
                 'BigBlind': '2', 'BuyInMin': '40', 'BuyInMax': '200', 'BuyInDef': '100'}}
PLAYER = ('bench_p', 'bench-password', '1000')


class Traffic:
    """Reads Chromium's performance log: the HTTP responses finished and the WebSocket frames."""

    def __init__(self, driver, origin):
        self.driver, self.origin = driver, origin

    def take(self):
        requests, http, ws, urls = 0, 0, 0, {}
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            method, params = message['method'], message['params']
            if method == 'Network.responseReceived':
                if not params['response']['url'].startswith(self.origin):
                    continue
                urls[params['requestId']] = (params['response']['url'], params['response']['status'],
                                             params['response'].get('headers', {}).get('Content-Encoding', ''),
                                             params['response'].get('fromDiskCache', False))
            elif method == 'Network.loadingFinished':
                if params['requestId'] not in urls:
                    continue  # the browser's own pages, data: URLs
                requests += 1
                http += int(params.get('encodedDataLength', 0))
                url = urls.get(params['requestId'])
                if url:
                    urls[params['requestId']] = url + (int(params.get('encodedDataLength', 0)),)
            elif method in ('Network.webSocketFrameReceived', 'Network.webSocketFrameSent'):
                ws += len(params['response']['payloadData'].encode())
        files = sorted((u for u in urls.values() if len(u) == 5), key=lambda u: -u[4])
        return requests, http, ws, files


def wait(driver, script, what, timeout=60):
    deadline = time.time() + timeout
    while True:
        result = driver.execute_script(script)
        if result:
            return result
        if time.time() > deadline:
            raise RuntimeError('timed out waiting for ' + what)
        time.sleep(0.05)


def report(name, taken, verbose):
    requests, http, ws, files = taken
    print('%-34s %3d requests  %8d bytes HTTP  %7d bytes WebSocket' % (name, requests, http, ws))
    if verbose:
        for url, status, encoding, cached, size in files:
            print('    %7d  %3d %-5s %s%s' % (size, status, encoding or '-', url.split('/', 3)[-1][:90],
                                              ' (disk cache)' if cached else ''))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', required=True)
    parser.add_argument('--verbose', action='store_true', help='list every response')
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix='cardhall-firstload-')
    profile = tempfile.mkdtemp(prefix='cardhall-chromium-')
    server = driver = None
    try:
        server = cardhall_room.Server(os.path.abspath(args.binary), root, {'AutoStart': 'Yes'})
        server.stop()
        cardhall_room.add_players(server.data, [PLAYER])
        cardhall_room.add_games(server.data, GAMES)
        server.start()
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', '--window-size=1280,800',
                     '--user-data-dir=' + profile):
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'performance': 'ALL'})
        driver = webdriver.Chrome(service=Service(executable_path='/usr/bin/chromedriver'), options=options)
        traffic = Traffic(driver, server.origin())
        driver.get(server.url())
        wait(driver, "return window.cardhall && cardhall.state() === 'open' && "
                     "document.querySelector('#games_body tr[data-id=\"%s\"]');" % TABLE, 'the lobby')
        time.sleep(1)  # images the lobby asks for after its first rows
        report('front page (empty cache)', traffic.take(), args.verbose)
        driver.find_element(By.ID, 'login_button').click()
        d = '#dialog_layer [data-dialog="login"]'
        wait(driver, "return document.querySelector('%s input[name=player]');" % d, 'the login dialog')
        driver.find_element(By.CSS_SELECTOR, d + ' input[name=player]').send_keys(PLAYER[0])
        driver.find_element(By.CSS_SELECTOR, d + ' input[name=password]').send_keys(PLAYER[1])
        driver.find_element(By.CSS_SELECTOR, d + ' [data-button=login]').click()
        wait(driver, "return cardhall.test.player() === '%s';" % PLAYER[0], 'the login')
        traffic.take()
        driver.execute_script("document.querySelector('#games_body tr[data-id=\"%s\"]').click();" % TABLE)
        driver.find_element(By.ID, 'observe_button').click()
        wait(driver, "var t = cardhall.test.tables()['R%s']; return t && t.state;" % TABLE, 'the table')
        time.sleep(1)
        report('table opened (after the lobby)', traffic.take(), args.verbose)
        driver.get(server.url())
        wait(driver, "return window.cardhall && cardhall.state() === 'open' && "
                     "document.querySelector('#games_body tr[data-id=\"%s\"]');" % TABLE, 'the lobby again')
        time.sleep(1)
        report('front page again (cache warm)', traffic.take(), args.verbose)
    finally:
        if driver:
            driver.quit()
        if server:
            server.stop()
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == '__main__':
    main()
