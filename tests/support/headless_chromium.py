"""Headless Chromium under Selenium for the browser tests, tied to the test's process: chromedriver
dies with the test and Chromium with chromedriver (chromium_tied), so a test killed by a timeout or
by hand leaves no browser behind to take the cores of the runs after it."""
import ctypes
import os
import signal

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
PR_SET_PDEATHSIG = 1
FLAGS = ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--disable-dev-shm-usage', '--window-size=1280,800', '--force-prefers-reduced-motion')


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def open_chromium(profile, extra_flags=(), logging=None):
    """A driver of a new headless Chromium with its profile in `profile`; `logging` the
    goog:loggingPrefs (the page's console by default)."""
    options = webdriver.ChromeOptions()
    options.binary_location = os.path.join(HERE, 'chromium_tied')
    for flag in FLAGS + tuple(extra_flags) + ('--user-data-dir=' + profile,):
        options.add_argument(flag)
    options.set_capability('goog:loggingPrefs', logging or {'browser': 'ALL'})
    service = Service(executable_path='/usr/bin/chromedriver', popen_kw={'preexec_fn': die_with_parent})
    return webdriver.Chrome(service=service, options=options)
