#!/usr/bin/env python3
"""tools/ringbots against a running server of a first run (tools/run's room):

  ringbots_server_test.py --binary build/asan/cardhall

The cautious bots' answers on a table of hands (they play their cards: a strong hand bets and
raises without going all in, a weak one folds to a bet, a fair one calls a fair price), and the
room's sit-and-go from a new account's registration to its winner: a new player registers through
the client's packets, `tools/ringbots --server URL --tourneys 1` registers bots for the five other
places (not for an empty sit-and-go the operator added, which comes first by name) and the tournament plays to its end on a fast game clock. Then each player holds his 1,000
play chips less the buy-in plus his prize, the two prizes are the six buy-ins, and once the bots
are stopped (they had registered for the next run, and take those buy-ins back) the house's
tournament account is empty and the stored money adds up to what the house gave the accounts."""
import argparse
import asyncio
import decimal
import importlib.machinery
import importlib.util
import os
import random
import re
import shutil
import signal
import sys
import tempfile
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'support'))
import cardhall_room  # noqa: E402

RINGBOTS_PATH = os.path.join(SOURCE, 'tools', 'ringbots')
ARGS = None
D = decimal.Decimal
SNG = 'Sit-and-Go 6-Max'
ADDED = 'Aaa Added SNG'
# Twenty game seconds a real one: a 5-minute level takes 15 s, a 30-second turn 1.5 s.
SPEED = 20
RUN_WAIT = 900  # the whole run under the sanitizer on a loaded machine; the waits end when their state comes


def load_ringbots():
    """tools/ringbots as a module (a script without the .py ending)."""
    loader = importlib.machinery.SourceFileLoader('ringbots', RINGBOTS_PATH)
    spec = importlib.util.spec_from_loader('ringbots', loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


RB = load_ringbots()


def card(text):
    """A card code from "As", "7c": (rank - 2) * 4 + suit + 1, suits c d h s."""
    return ('23456789TJQKA'.index(text[0])) * 4 + 'cdhs'.index(text[1]) + 1


def value(category, *ranks):
    """A hand helper's high value: the category, then five ranks of four bits each."""
    v = category << 20
    for i, r in enumerate((list(ranks) + [0] * 5)[:5]):
        v |= r << (16 - 4 * i)
    return v


def buttons(call, pot, low, high, preflop='No', big=2, b2=None, b3='Raise'):
    return {'Button1': 'Fold', 'Button2': b2 or ('Call' if call else 'Check'), 'Button3': b3, 'Button4': '',
            'Call': str(call), 'Pot': str(pot), 'MinRaise': str(low), 'MaxRaise': str(high), 'Multiple': '1',
            'Bet': '0', 'BB': str(big), 'Preflop': preflop}


class CautiousPlay(unittest.TestCase):
    """The style's answers over many seeds: what it never does is the point."""

    def answers(self, packet, strength, seeds=400):
        return [RB.cautious(packet, strength, random.Random(seed)) for seed in range(seeds)]

    def test_hole_cards_and_hand_values_give_the_strength(self):
        cases = [
            ('aces', RB.starting_strength([card('As'), card('Ah')]), 0.85, None),
            ('ace king', RB.starting_strength([card('Ad'), card('Kc')]), 0.85, None),
            ('small pair', RB.starting_strength([card('5s'), card('5h')]), 0.55, 0.85),
            ('seven deuce', RB.starting_strength([card('7c'), card('2d')]), None, 0.1),
            ('four broadway omaha cards', RB.starting_strength([card(c) for c in ('As', 'Kh', 'Qs', 'Jh')]), 0.55, None),
            ('top pair', RB.made_strength(value(2, 13, 13, 9, 7, 4), 0, [card('Kd'), card('9s'), card('4c')]), 0.5, None),
            ('under pair', RB.made_strength(value(2, 5, 5, 13, 9, 4), 0, [card('Kd'), card('9s'), card('4c')]), None, 0.3),
            ('the board\'s pair', RB.made_strength(value(2, 9, 9, 14, 13, 4), 0, [card('9d'), card('9s'), card('4c')]),
             None, 0.1),
            ('a set', RB.made_strength(value(4, 9, 9, 9, 13, 4), 0, [card('9d'), card('Ks'), card('4c')]), 0.8, None),
            ('nothing with a good low', RB.made_strength(value(1, 13, 9, 7, 4, 3), value(0, 7, 5, 4, 3, 1),
                                                         [card('7d'), card('4s'), card('3c')]), 0.25, None),
        ]
        for name, got, least, most in cases:
            with self.subTest(name):
                if least is not None:
                    self.assertGreaterEqual(got, least)
                if most is not None:
                    self.assertLessEqual(got, most)

    def test_answers_follow_the_cards_and_never_go_all_in_on_a_whim(self):
        # (name, packet, strength, answers allowed, highest raise-to allowed)
        facing_raise = buttons(call=6, pot=9, low=14, high=1000, preflop='Yes')
        cases = [
            ('aces facing a raise', facing_raise, 0.85, {'Raise', 'Call'}, D(40)),
            ('seven deuce facing a raise', facing_raise, 0.1, {'Fold'}, None),
            ('a fair hand for the big blind\'s price', buttons(call=2, pot=5, low=6, high=1000, preflop='Yes'), 0.35,
             {'Call'}, None),
            ('nothing, checked to', buttons(call=0, pot=20, low=2, high=1000), 0.1, {'Check', 'Raise'}, D(10)),
            ('nothing facing a pot-size bet', buttons(call=20, pot=40, low=40, high=1000), 0.1, {'Fold'}, None),
            ('top pair facing half the pot', buttons(call=10, pot=30, low=20, high=1000), 0.5, {'Call'}, None),
            ('a weak pair facing a pot-size bet', buttons(call=30, pot=60, low=60, high=1000), 0.3, {'Fold'}, None),
            ('a set, checked to', buttons(call=0, pot=30, low=2, high=1000), 0.8, {'Raise'}, D(30)),
            ('two pair and a short stack', buttons(call=0, pot=30, low=2, high=20), 0.7, {'Raise'}, D(2)),
            ('a fair hand at a limit table', buttons(call=4, pot=0, low=8, high=8), 0.5, {'Call', 'Raise'}, D(8)),
        ]
        for name, packet, strength, allowed, most in cases:
            with self.subTest(name):
                got = self.answers(packet, strength)
                self.assertLessEqual({b for b, _ in got}, allowed)
                raises = [amount for b, amount in got if b == 'Raise']
                for amount in raises:
                    self.assertGreaterEqual(amount, D(packet['MinRaise']))
                    if most is not None:
                        self.assertLessEqual(amount, most)
        # Where the raise it wants would take nearly everything, only a nut hand puts it all in.
        nuts = self.answers(buttons(call=10, pot=30, low=20, high=40), 0.95)
        self.assertIn(D(40), [amount for b, amount in nuts if b == 'Raise'])
        fair = self.answers(buttons(call=10, pot=30, low=20, high=40), 0.7)
        fair_raises = {amount for b, amount in fair if b == 'Raise'}
        self.assertTrue(fair_raises)
        self.assertLess(max(fair_raises), D(40))
        # A bring-in stays a bring-in unless the hand is good.
        bring = {'Button1': 'Bring', 'Button2': '', 'Button3': 'Raise', 'MinRaise': '4', 'MaxRaise': '4'}
        self.assertEqual({b for b, _ in self.answers(bring, 0.3)}, {'Bring'})


class RoomSitAndGo(unittest.TestCase):
    """The first room's sit-and-go, filled by tools/ringbots --server, played to its winner."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='cardhall-ringbots-')
        self.server = cardhall_room.Server(ARGS.binary, self.root, None,
                                           env={'CARDHALL_PLAY_ROOM': 'Yes', 'CARDHALL_GAME_SPEED': str(SPEED)})
        # A sit-and-go the operator added, ahead of the room's by name and empty: the bots fill the
        # one where the new player waits.
        self.server.stop()
        cardhall_room.add_tournaments(self.server.data, {ADDED: RB.tourney_settings()})
        self.server.start()

    def tearDown(self):
        self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_a_new_player_and_the_bots_play_it_to_a_winner_with_the_money_exact(self):
        places, output = asyncio.run(self.play())
        self.assertEqual(self.server.stop(), 0)
        said = ''.join(output)
        self.assertIn(SNG + ': 1 registered (1 of them people), 5 bots to register', said)
        self.assertNotIn(ADDED + ':', said)
        self.assertEqual(sorted(places.values()), [1, 2, 3, 4, 5, 6], said)
        players, house = cardhall_room.stored_money(self.server.data)
        self.assertEqual(sorted(players), sorted(places))
        prizes = {}
        for player, balance in players.items():
            prizes[player] = balance - D(1000) + D(100)
        self.assertEqual(sorted(prizes.values()), [0, 0, 0, 0, 210, 390], players)
        self.assertEqual(prizes[[p for p, place in places.items() if place == 1][0]], 390)
        self.assertEqual(house['TourneyAccount'], 0)
        self.assertEqual(house['MasterAccount'], D(-1000) * len(players))
        self.assertEqual(cardhall_room.integrity(self.server.data), 'ok')

    async def play(self):
        """The new player's registration, the bots' run to the last place, their stop; the places
        {player: place} and ringbots' output."""
        stats = RB.Stats()
        newbie = RB.TourneyBot(self.server.ws_url(), self.server.origin(), stats, 'newbie', SNG, 11, vote=False,
                               create=True, style='cautious')
        stop = asyncio.Event()
        player = asyncio.create_task(newbie.run(stop))
        loop = asyncio.get_running_loop()
        end = loop.time() + RUN_WAIT
        while not newbie.registered:
            self.assertFalse(player.done(), 'the new player could not register: %s' % newbie.refused)
            self.assertLess(loop.time(), end, 'the new player\'s registration')
            await asyncio.sleep(0.1)
        bots = await asyncio.create_subprocess_exec(
            sys.executable, RINGBOTS_PATH, '--server', self.server.url(''), '--tourneys', '1', '--seed', '5',
            stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.STDOUT)
        places, output = {}, []
        finish = re.compile(r'^%s: (\S+) finishes in place #(\d+)' % re.escape(SNG))
        try:
            while len(places) < 5:
                line = (await asyncio.wait_for(bots.stdout.readline(), max(1, end - loop.time()))).decode()
                self.assertTrue(line, 'ringbots ended early:\n' + ''.join(output))
                output.append(line)
                found = finish.match(line)
                if found:
                    places[found.group(1)] = int(found.group(2))
            # The new player hears of his own place on his own connection, and ends there.
            await asyncio.wait_for(asyncio.shield(player), max(1, end - loop.time()))
        finally:
            bots.send_signal(signal.SIGINT)
            rest, _ = await asyncio.wait_for(bots.communicate(), 120)
            output.append(rest.decode(errors='replace'))
            stop.set()
            await asyncio.wait_for(player, 60)
            await newbie.close()
        places['newbie'] = newbie.places[0][0]
        return places, output


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--binary', required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.binary = os.path.abspath(ARGS.binary)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
