"""The real server binary in a machine root of its own, and the files a test room starts from:
players and cash tables written into a stopped server's data folder, and the money Accounts.db
holds. Plain standard library, so that the browser tests and the bot tools share it.

  room = Server(binary, root, {'CrashRecovery': 'Yes'})   # first start makes System.db
  room.stop(); add_players(room.data, ...); add_games(room.data, ...); room.start()
  room.kill()   # SIGKILL, nothing closed
"""
import contextlib
import decimal
import fcntl
import hashlib
import json
import os
import random
import signal
import socket
import sqlite3
import subprocess
import threading
import time
import urllib.parse
import urllib.request

HOUSE_ROWS = ('MasterAccount', 'RingAccount', 'RakeAccount', 'TourneyAccount', 'EntryFeeAccount')


_claims = []  # open claim files: their locks last as long as this process


def free_ports(count):
    """Free loopback ports below the kernel's ephemeral range (whose ports are also the source ports
    of every outgoing connection of the parallel tests), each claimed by a lock on a file named after
    it, as the C++ test support does, so that no two test processes hand out the same port."""
    os.makedirs('/tmp/cardhall-test-ports', exist_ok=True)
    ports = []
    pick = random.SystemRandom()
    while len(ports) < count:
        port = pick.randint(20000, 32000)
        if port in ports:
            continue
        claim = open('/tmp/cardhall-test-ports/%d' % port, 'a')
        try:
            fcntl.flock(claim, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            claim.close()
            continue
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(('127.0.0.1', port))
            except OSError:
                claim.close()
                continue
        _claims.append(claim)
        ports.append(port)
    return ports


class Server:
    """cardhall --foreground in the machine root `root`, with AutoStart on and any further
    settings given (written only when the root is new; a later start keeps its files). With
    settings None the data folder is left to the server's own first start (tools/run's room)."""

    def __init__(self, binary, root, settings=None, start=True, env=None):
        self.binary = binary
        self.root = root
        self.extra_env = dict(env or {})
        self.process = None
        self.output = []
        self.lock = threading.Lock()
        self.holds = 0  # the holders of the game clock (hold, clock_held)
        self.hold_lock = threading.Lock()
        self.http, self.ws, self.https, self.wss = free_ports(4)
        key = os.path.join(root, 'etc/cardhall/registry/HKLM/Software/Quellby')
        os.makedirs(key, mode=0o700, exist_ok=True)
        with open(os.path.join(key, 'Drovix 7.reg'), 'w') as f:
            f.write('HTTPPort=%d\nWSPort=%d\nHTTPSPort=%d\nWSSPort=%d\n' % (self.http, self.ws, self.https, self.wss))
        self.data = os.path.join(root, 'var/lib/Quellby/Drovix 7')
        if settings is not None and not os.path.exists(os.path.join(self.data, 'System.db')):
            os.makedirs(self.data, exist_ok=True)
            db = sqlite3.connect(os.path.join(self.data, 'System.db'))
            db.executescript(
                "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                "INSERT INTO Meta VALUES ('Version', '7.00');"
                "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);"
                "INSERT INTO Settings VALUES ('AutoStart', 'Yes');"
                "INSERT INTO Settings VALUES ('SiteName', 'Cardhall test room');")
            for name, value in (settings or {}).items():
                db.execute("INSERT OR REPLACE INTO Settings VALUES (?, ?)", (name, value))
            db.commit()
            db.close()
        if start:
            self.start()

    def start(self, timeout=120, wait=True):
        """Starts the binary and waits for its "running" line (the game server is up); without wait
        it returns at once (a start to be killed during its own recovery)."""
        with self.lock:
            self.output = []
        self.ready = threading.Event()
        env = dict(os.environ, CARDHALL_ROOT=self.root, **self.extra_env)
        self.process = subprocess.Popen([self.binary, '--foreground'], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, errors='replace')
        threading.Thread(target=self._read, args=(self.process,), daemon=True).start()
        if wait and not self.ready.wait(timeout):
            self.stop()
            raise RuntimeError('the server did not start:\n' + ''.join(self.lines()))

    def _read(self, process):
        for line in process.stdout:
            with self.lock:
                self.output.append(line)
            if ' running (process ' in line:
                self.ready.set()

    def lines(self):
        with self.lock:
            return list(self.output)

    def url(self, query=''):
        return 'http://127.0.0.1:%d/%s' % (self.http, query)

    def ws_url(self):
        return 'ws://127.0.0.1:%d/' % self.ws

    def origin(self):
        return 'http://127.0.0.1:%d' % self.http

    def running(self):
        return self.process is not None and self.process.poll() is None

    def pid(self):
        return self.process.pid if self.process else None

    def stop(self, timeout=60):
        """A clean stop (SIGTERM: the tables close and pay out); the exit code."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def terminate(self):
        """SIGTERM without waiting: the stop begins."""
        if self.running():
            self.process.send_signal(signal.SIGTERM)

    def api(self, password, command, **params):
        """One command of the remote API (the room's settings turn it on: api_settings), answered
        in JSON; the answer as a dict."""
        body = dict(params, Command=command, Password=password, JSON='yes')
        request = urllib.request.Request(self.url('api'), data=urllib.parse.urlencode(body).encode(),
                                         headers={'Content-Type': 'application/x-www-form-urlencoded'})
        with urllib.request.urlopen(request, timeout=60) as reply:
            return json.loads(reply.read().decode())

    def hold_clock(self, held=True, timeout=120):
        """Holds the game clock of a server run with a test clock (CARDHALL_GAME_SPEED), or lets it
        run on: no turn, level or showdown runs out while a test looks at a page. Returns once the
        server says it is done."""
        line = 'Game clock held' if held else 'Game clock running'
        said = lambda: sum(1 for l in self.lines() if l.startswith(line))  # noqa: E731
        before = said()
        self.process.send_signal(signal.SIGUSR1 if held else signal.SIGUSR2)
        deadline = time.time() + timeout
        while said() <= before:
            if not self.running() or time.time() > deadline:
                raise RuntimeError('the server did not say "%s"' % line)
            time.sleep(0.01)

    def hold(self):
        """One more holder of the game clock (held from the first); release() ends it. Holders count
        across threads: the clock runs again when the last one has let it go."""
        with self.hold_lock:
            self.holds += 1
            if self.holds == 1:
                self.hold_clock(True)

    def release(self):
        with self.hold_lock:
            self.holds -= 1
            if self.holds == 0 and self.running():
                self.hold_clock(False)

    @contextlib.contextmanager
    def clock_held(self):
        """The game clock held for the block (and running again after it). Blocks nest: the clock
        runs again when the outermost one ends (a helper that holds it may be called with it held)."""
        self.hold()
        try:
            yield
        finally:
            self.release()

    def kill(self):
        """SIGKILL: the process ends where it is, nothing closed or flushed."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        return self.process.returncode


def sha256_upper(text):
    return hashlib.sha256(text.encode()).hexdigest().upper()


def login_hash(password, salt):
    """What a client sends as Hash for the stored salt."""
    return sha256_upper(password + salt)


def stored_hash(password, salt):
    """A stored password form: 8 hex digits of salt, "-", SHA-256 of the login hash."""
    return salt + '-' + sha256_upper(login_hash(password, salt))


def api_settings(password, salt='0BADCAFE'):
    """The settings that turn the remote API on with this password."""
    return {'EnableAPI': 'Yes', 'APIHash': stored_hash(password, salt)}


def add_players(data, players):
    """Writes players (name, password, balance) into the Accounts.db of a stopped server, as the
    server stores them."""
    defaults = {'Gender': 'Unspecified', 'Balance2': '0', 'LastReset': '2026-01-01 00:00', 'LastReset2': '2026-01-01 00:00',
                'ChipsTransfer': 'Yes', 'ChipsTransfer2': 'Yes', 'ChipsAccept': 'Yes', 'ChipsAccept2': 'Yes',
                'Suspend': '0000-00-00 00:00', 'Chat': '0000-00-00 00:00', 'FirstLogin': '0000-00-00 00:00',
                'LastLogin': '0000-00-00 00:00', 'Logins': '0', 'Avatar': '7', 'ERake': '0', 'ERake2': '0', 'PRake': '0',
                'PRake2': '0', 'TFees': '0', 'TFees2': '0'}
    db = sqlite3.connect(os.path.join(data, 'Accounts.db'))
    columns = [row[1] for row in db.execute('PRAGMA table_info(Players)')]
    for name, password, balance in players:
        values = dict(defaults, Player=name, Balance=balance, Email=name + '@example.test', RealName=name.upper(),
                      Location='Testville', PasswordHash=stored_hash(password, '0A1B2C3D'))
        db.execute('INSERT INTO Players (%s) VALUES (%s)' % (', '.join(columns), ', '.join('?' * len(columns))),
                   [values.get(c, '') for c in columns])
    db.commit()
    db.close()


def add_games(data, games):
    """Writes cash tables ({GameID: settings}) into the RingGames.db of a stopped server."""
    db = sqlite3.connect(os.path.join(data, 'RingGames.db'))
    db.executescript("CREATE TABLE IF NOT EXISTS Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                     "INSERT OR REPLACE INTO Meta VALUES ('Version', '7.00');"
                     "CREATE TABLE IF NOT EXISTS Games (GameID TEXT PRIMARY KEY, Settings TEXT);")
    for name, settings in games.items():
        db.execute('INSERT OR REPLACE INTO Games VALUES (?, ?)', (name, json.dumps(settings)))
    db.commit()
    db.close()


def add_tournaments(data, tournaments):
    """Writes tournaments ({GameID: settings}) into the Tournaments.db of a stopped server; a setting
    left out keeps its default."""
    db = sqlite3.connect(os.path.join(data, 'Tournaments.db'))
    db.executescript("CREATE TABLE IF NOT EXISTS Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                     "INSERT OR REPLACE INTO Meta VALUES ('Version', '7.00');"
                     "CREATE TABLE IF NOT EXISTS Games (GameID TEXT PRIMARY KEY, Settings TEXT);")
    for name, settings in tournaments.items():
        db.execute('INSERT OR REPLACE INTO Games VALUES (?, ?)', (name, json.dumps(dict(settings, GameID=name))))
    db.commit()
    db.close()


def stored_house_rows(data, prefix):
    """The House rows of Accounts.db whose names start with prefix, {name: value}."""
    db = sqlite3.connect('file:%s?mode=ro' % os.path.join(data, 'Accounts.db'), uri=True, timeout=30)
    try:
        return {n: v for n, v in db.execute('SELECT Name, Value FROM House') if n.startswith(prefix)}
    finally:
        db.close()


def stored_money(data):
    """The players' primary balances and the house's accounts as Accounts.db holds them, both read
    from one snapshot (a payment the server commits between two reads would seem to move money)."""
    db = sqlite3.connect('file:%s?mode=ro' % os.path.join(data, 'Accounts.db'), uri=True, timeout=30,
                         isolation_level=None)
    try:
        db.execute('BEGIN')
        players = {p: decimal.Decimal(b) for p, b in db.execute('SELECT Player, Balance FROM Players')}
        house = {n: decimal.Decimal(v or '0') for n, v in db.execute('SELECT Name, Value FROM House') if n in HOUSE_ROWS}
    finally:
        db.close()
    return players, house


def integrity(data, name='Accounts.db'):
    """PRAGMA integrity_check of a database of the data folder ("ok" when sound)."""
    db = sqlite3.connect('file:%s?mode=ro' % os.path.join(data, name), uri=True, timeout=30)
    try:
        return '; '.join(row[0] for row in db.execute('PRAGMA integrity_check'))
    finally:
        db.close()
