'''The desktop portal's Inhibit, as far as Lumora uses it, as a python-dbusmock template: a portal
that takes its time.

Inhibit(window, flags, options) makes the request at the path its `handle_token` names, answers
with that path and emits the request's Response, all `delay` seconds (a parameter, 0 by default)
after the call, while the mock goes on answering everyone else. Close on the request ends the
inhibit. The mock interface's State answers (calls of Inhibit, requests made, requests live).
'''

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'


def load(mock, parameters):
    mock.delay = float(parameters.get('delay', 0))
    mock.calls = 0
    mock.made = 0
    mock.live = set()


@dbus.service.method(MAIN_IFACE, in_signature='sua{sv}', out_signature='o',
                     sender_keyword='sender', async_callbacks=('answer', 'fail'))
def Inhibit(self, _window, _flags, options, sender=None, answer=None, fail=None):
    self.calls += 1
    path = '/org/freedesktop/portal/desktop/request/%s/%s' % (
        sender[1:].replace('.', '_'), options.get('handle_token', 't%d' % self.calls))

    def close(request):
        self.live.discard(request.path)
        self.RemoveObject(request.path)

    def make():
        self.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', close)])
        self.made += 1
        self.live.add(path)
        answer(dbus.ObjectPath(path))
        mockobject.objects[path].EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}',
                                            [dbus.UInt32(0), dbus.Dictionary({}, signature='sv')])
        return False

    GLib.timeout_add(int(self.delay * 1000), make)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='uuu')
def State(self):
    return (dbus.UInt32(self.calls), dbus.UInt32(self.made), dbus.UInt32(len(self.live)))
