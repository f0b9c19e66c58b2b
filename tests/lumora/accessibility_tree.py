#!/usr/bin/env python3
'''Lumora's window as a screen reader meets it.

The real program runs on the virtual X display this script is given, on a desktop of the
script's own: a session bus with the accessibility bus launcher (at-spi2-core, which starts the
accessibility bus and its registry), and a system bus with python-dbusmock's logind and a
screen saver. The script reads the window's accessibility tree over AT-SPI, as Orca does, and
drives it through the actions the tree offers. Everything it writes lies in a temporary folder.
'''

import argparse
import ctypes
import datetime
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

import dbus
import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402 (after the version is chosen)

# at-spi2-core 2.46 marks its action-name getter deprecated without a replacement in Python.
warnings.filterwarnings('ignore', 'Atspi.Action.get_action_name is deprecated')

# Generous: the sanitized build on a machine whose cores are busy with other builds.
DEADLINE = 120
# The whole run, well inside CTest's limit, so that the script always ends its processes itself.
RUN_DEADLINE = 720

ARGUMENTS = None


LIBC = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    '''In a child before it runs: it is killed when this script ends, however it ends.'''
    LIBC.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def own_children():
    '''This process's children, with the orphans of its children (it is their subreaper).'''
    pids = []
    for task in os.listdir('/proc/self/task'):
        with open(f'/proc/self/task/{task}/children', encoding='ascii') as file:
            pids += [int(pid) for pid in file.read().split()]
    return pids


def wait_for(what, condition, deadline=DEADLINE):
    '''Polls `condition` (and the main loop, for AT-SPI's events) until it answers something
    true; fails with `what` (a text, or a function that says what was seen) at the deadline.'''
    end = time.monotonic() + deadline
    while True:
        GLib.MainContext.default().iteration(False)
        answer = condition()
        if answer:
            return answer
        if time.monotonic() > end:
            raise AssertionError(f'not within {deadline} s: ' + (what() if callable(what) else what))
        time.sleep(0.05)


class Desktop:
    '''The buses, the mocks on them and the accessibility bus, for as long as the script runs.'''

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        # The bus launcher's own bus daemon outlives a launcher that is stopped: it becomes this
        # script's child, to be stopped with the rest.
        LIBC.prctl(36, 1)  # PR_SET_CHILD_SUBREAPER
        self.environment = dict(os.environ)
        for name in ('QT_QUICK_BACKEND', 'QMLSCENE_DEVICE', 'QSG_RHI_BACKEND',
                     'XDG_CURRENT_DESKTOP', 'QT_QPA_PLATFORMTHEME', 'AT_SPI_BUS_ADDRESS',
                     'WAYLAND_DISPLAY'):
            self.environment.pop(name, None)
        home = os.path.join(folder, 'home')
        runtime = os.path.join(folder, 'runtime')
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.environment.update({
            'HOME': home,
            'XDG_CONFIG_HOME': os.path.join(home, 'config'),
            'XDG_CACHE_HOME': os.path.join(home, 'cache'),
            'XDG_DATA_HOME': os.path.join(home, 'data'),
            'XDG_RUNTIME_DIR': runtime,
            # The bus launcher's settings stay in memory.
            'GSETTINGS_BACKEND': 'memory',
            'QT_QPA_PLATFORM': 'xcb',
            'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1',
        })

    def start_services(self):
        self.environment['DBUS_SYSTEM_BUS_ADDRESS'] = self.start_bus('system')
        self.environment['DBUS_SESSION_BUS_ADDRESS'] = self.start_bus('session')
        self.system_bus = dbus.bus.BusConnection(self.environment['DBUS_SYSTEM_BUS_ADDRESS'])
        self.session_bus = dbus.bus.BusConnection(self.environment['DBUS_SESSION_BUS_ADDRESS'])
        self.logind = self.start_mock(self.system_bus, '--system', 'logind',
                                      'org.freedesktop.login1')
        self.start_mock(self.session_bus, '--session', ARGUMENTS.screen_saver_template,
                        'org.freedesktop.ScreenSaver')
        # Only for this script: Qt finds the bus through the launcher, as on a desktop. (Qt 6.4
        # connects to a bus named in AT_SPI_BUS_ADDRESS but never announces itself there.)
        self.accessibility_bus = self.start_accessibility_bus()

    def start(self, command, **options):
        process = subprocess.Popen(command, env=self.environment, preexec_fn=die_with_parent,
                                   **options)
        self.processes.append(process)
        return process

    def start_bus(self, name):
        config = os.path.join(self.folder, name + '.conf')
        with open(config, 'w', encoding='utf-8') as file:
            file.write(f'''<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={os.path.join(self.folder, name + '.socket')}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
''')
        daemon = self.start([ARGUMENTS.dbus_daemon, '--config-file=' + config, '--nofork',
                             '--print-address=1'], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
        address = daemon.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError(f'the {name} bus did not start')
        return address

    def start_mock(self, bus, kind, template, name):
        process = self.start([sys.executable, '-m', 'dbusmock', kind, '--template', template],
                             stdout=subprocess.DEVNULL)
        wait_for(f'{name} on the bus',
                 lambda: bus.name_has_owner(name) or process.poll() is not None)
        if process.poll() is not None:
            raise RuntimeError(f'the mock of {name} ended')
        return bus.get_object(name, '/org/freedesktop/login1' if kind == '--system'
                              else '/org/freedesktop/ScreenSaver')

    def start_accessibility_bus(self):
        self.start([ARGUMENTS.bus_launcher, '--launch-immediately', '--a11y=1'])
        wait_for('the accessibility bus launcher',
                 lambda: self.session_bus.name_has_owner('org.a11y.Bus'))
        launcher = self.session_bus.get_object('org.a11y.Bus', '/org/a11y/bus')
        address = str(launcher.GetAddress(dbus_interface='org.a11y.Bus'))
        # The registry before any program: a program announces itself to the registry once, as
        # it starts, and one that came first would not be on the desktop.
        bus = dbus.bus.BusConnection(address)
        bus.start_service_by_name('org.a11y.atspi.Registry')
        wait_for('the accessibility registry',
                 lambda: bus.name_has_owner('org.a11y.atspi.Registry'))
        bus.close()
        return address

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for pid in own_children():
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass


class Node:
    '''One object of the tree, read once.'''

    def __init__(self, accessible, depth):
        self.accessible = accessible
        self.depth = depth
        self.role = accessible.get_role_name()
        self.name = accessible.get_name()
        self.description = accessible.get_description()
        self.states = {Atspi.StateType(state).value_nick
                       for state in accessible.get_state_set().get_states()}
        self.actions = tuple(
            Atspi.Action.get_action_name(accessible, i) for i in range(Atspi.Action.get_n_actions(
                accessible))) if 'Action' in accessible.get_interfaces() else ()

    def __repr__(self):
        marks = ' '.join(sorted(self.states & {'showing', 'focusable', 'checkable', 'checked',
                                               'enabled'}))
        return (f'{"  " * self.depth}{self.role} {self.name!r} [{marks}]'
                + (f' actions {list(self.actions)}' if self.actions else '')
                + (f' ({self.description!r})' if self.description else ''))

    def act(self, name):
        Atspi.Action.do_action(self.accessible, self.actions.index(name))


class Window:
    '''Lumora's application in the accessibility tree.'''

    def __init__(self, pid):
        self.pid = pid
        self.application = None

    def find_application(self):
        desktop = Atspi.get_desktop(0)
        desktop.clear_cache()
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            if application is not None and application.get_process_id() == self.pid:
                # Every question goes to the program itself: the tree changes under the test.
                application.set_cache_mask(Atspi.Cache.NONE)
                self.application = application
                return True
        return False

    def nodes(self):
        '''The tree in reading order, every object that is showing.'''
        found = []

        def walk(accessible, depth):
            node = Node(accessible, depth)
            if node.role != 'application' and 'showing' not in node.states:
                return
            found.append(node)
            for i in range(accessible.get_child_count()):
                child = accessible.get_child_at_index(i)
                if child is not None:
                    walk(child, depth + 1)

        if self.application is None:
            wait_for('Lumora in the accessibility tree', self.find_application)
        try:
            walk(self.application, 0)
        except GLib.Error:
            return []  # the tree changed under the walk; the caller asks again
        return found

    def dump(self):
        return '\n'.join(str(node) for node in self.nodes())

    def find(self, name, role=None):
        for node in self.nodes():
            if node.name == name and (role is None or node.role == role):
                return node
        return None

    def wait_for(self, name, role=None):
        return wait_for(lambda: f'{role or "an object"} named {name!r} in\n{self.dump()}',
                        lambda: self.find(name, role))


DURATIONS = ['Until I turn it off', '30 minutes', '1 hour', '2 hours', '4 hours', '8 hours']


class AccessibilityTree(unittest.TestCase):
    '''One window, one program, for every test; each test leaves it as it found it.'''

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix='lumora-accessibility-')
        cls.desktop = Desktop(cls.folder.name)
        cls.events = []
        cls.listener = Atspi.EventListener.new(
            lambda event: cls.events.append((event.type, event.detail1, Node(event.source, 0))))
        try:
            cls.desktop.start_services()
            os.environ['AT_SPI_BUS_ADDRESS'] = cls.desktop.accessibility_bus
            Atspi.init()
            cls.listener.register('object:state-changed:showing')
            # Tall enough that the whole page, footer included, shows without scrolling: what
            # lies outside the view is not in the tree.
            cls.lumora = cls.desktop.start([ARGUMENTS.lumora, '-qwindowgeometry', '600x1600+0+0'])
            cls.window = Window(cls.lumora.pid)
            cls.window.wait_for('Turn on', 'push button')
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()
        cls.folder.cleanup()

    def tearDown(self):
        self.assertIsNone(self.lumora.poll(), 'Lumora ended')

    def row(self, name, role, states=(), absent=(), actions=(), description=None):
        '''The object `name` is in the tree with `role`, every state of `states` and none of
        `absent`, at least the `actions` and, where given, the `description`.'''
        with self.subTest(name=name):
            named = [n for n in self.window.nodes() if n.depth > 1 and (
                n.name == name if isinstance(name, str) else name.fullmatch(n.name))]
            node = next((n for n in named if n.role == role), named[0] if named else None)
            self.assertIsNotNone(node, f'no {role} {name!r} in\n{self.window.dump()}')
            self.assertEqual(node.role, role, str(node))
            self.assertEqual(set(states) - node.states, set(), str(node))
            self.assertEqual(set(absent) & node.states, set(), str(node))
            self.assertEqual(set(actions) - set(node.actions), set(), str(node))
            if description is not None:
                self.assertEqual(node.description, description, str(node))
            return node

    def test_every_text_and_control_has_its_role(self):
        # (Qt 6.4's bridge does not send the checkable state: the roles say it.)
        year = datetime.date.today().year
        control = {'focusable', 'enabled', 'sensitive'}
        rows = [
            ('Lumora', 'label'),
            ('Stop this laptop sleeping while a long job runs.', 'label'),
            ('Normal power policy', 'label'),
            ('The computer will sleep on its usual idle timer.', 'label'),
            ('Turn on', 'push button', control, (), ['Press']),
            ('Options', 'heading'),
            ('Keep the screen on too', 'check box', control | {'checked'}, (), ['Toggle', 'Press'],
             'Off = machine stays awake but the display can sleep (kinder on battery).'),
            ('Auto-release after', 'heading'),
            (DURATIONS[0], 'radio button', control | {'checked'}, (), ['Press', 'Toggle']),
        ] + [(label, 'radio button', control, {'checked'}, ['Press', 'Toggle'])
             for label in DURATIONS[1:]] + [
            ('Tamsel App Development', 'label'),
            (re.compile(r'Version \S+(  \u2022  Build \S+)?'), 'label'),
            (ARGUMENTS.support_email, 'push button', control, (), ['Press']),
            (f'\u00a9 {year} Tamsel App Development. All rights reserved.', 'label'),
        ]
        for row in rows:
            self.row(*row)
        # Each action is offered once. (Qt 6.4's own ScrollBar connects handlers beside the
        # names its role already lists: that one is Qt's.)
        for node in self.window.nodes():
            if node.depth > 1 and node.role != 'scroll bar':
                self.assertEqual(len(node.actions), len(set(node.actions)), str(node))
        # The footer names the product a second time, after the header.
        self.assertEqual([n.role for n in self.window.nodes() if n.depth > 1
                          and n.name == 'Lumora'], ['label', 'label'], self.window.dump())

    def test_turning_on_and_choices_reach_the_tree(self):
        self.window.wait_for('Turn on', 'push button').act('Press')
        self.window.wait_for('Keeping awake', 'label')
        self.row('Sleep and screen blanking are both suppressed.', 'label')
        self.row('Turn off', 'push button', {'focusable'}, (), ['Press'])

        # The switch tells the program, and shows what the program holds.
        self.window.find('Keep the screen on too').act('Toggle')
        wait_for(self.window.dump, lambda: 'checked' not in self.window.find(
            'Keep the screen on too').states)
        self.row('Sleep is suppressed; the screen may still switch off.', 'label')

        # One chip of the group is checked at a time, and a timed hold counts down.
        self.window.find('30 minutes').act('Press')
        wait_for(self.window.dump,
                 lambda: 'checked' in self.window.find('30 minutes').states)
        for label in DURATIONS:
            with self.subTest(chip=label):
                self.assertEqual('checked' in self.window.find(label).states,
                                 label == '30 minutes', self.window.dump())
        self.row(re.compile(r'Releases in (30m 0s|2[0-9]m [0-9]+s)'), 'label')

        # Back as it was.
        self.window.find(DURATIONS[0]).act('Press')
        self.window.find('Keep the screen on too').act('Toggle')
        wait_for(self.window.dump, lambda: 'checked' in self.window.find(
            'Keep the screen on too').states)
        self.window.wait_for('Turn off', 'push button').act('Press')
        self.window.wait_for('Normal power policy', 'label')

    def test_a_failure_is_announced(self):
        message = 'The system refused the wake-lock request.'
        mock = self.desktop.logind
        mock.AddMethod('org.freedesktop.login1.Manager', 'Inhibit', 'ssss', 'h',
                       'raise dbus.exceptions.DBusException("not now", '
                       'name="org.freedesktop.DBus.Error.AccessDenied")',
                       dbus_interface='org.freedesktop.DBus.Mock')
        del self.events[:]
        self.window.wait_for('Turn on', 'push button').act('Press')
        self.window.wait_for(message, 'alert')
        self.row(message, 'alert', {'showing'})
        wait_for(lambda: f'an announcement of the alert among {self.events}', lambda: any(
            kind == 'object:state-changed:showing' and shown and node.role == 'alert'
            and node.name == message for kind, shown, node in self.events))


def main():
    global ARGUMENTS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--lumora', required=True)
    parser.add_argument('--dbus-daemon', default='dbus-daemon')
    parser.add_argument('--bus-launcher', required=True)
    parser.add_argument('--screen-saver-template', required=True)
    parser.add_argument('--support-email', required=True)
    parser.add_argument('--dump', action='store_true',
                        help='print the window\'s tree and end, for a look at it')
    ARGUMENTS = parser.parse_args()

    def overdue(_signal, _frame):
        raise TimeoutError(f'the run took more than {RUN_DEADLINE} s')
    signal.signal(signal.SIGALRM, overdue)
    signal.alarm(RUN_DEADLINE)
    if ARGUMENTS.dump:
        AccessibilityTree.setUpClass()
        try:
            print(AccessibilityTree.window.dump())
        finally:
            AccessibilityTree.tearDownClass()
        return 0
    # In this order: the last one leaves an error on the window.
    suite = unittest.TestSuite(AccessibilityTree(name) for name in (
        'test_every_text_and_control_has_its_role',
        'test_turning_on_and_choices_reach_the_tree',
        'test_a_failure_is_announced'))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
