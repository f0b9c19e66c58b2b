'''A desktop screen saver that takes inhibit requests, as python-dbusmock template.

Inhibit(application, reason) answers a new cookie; UnInhibit(cookie) gives it back and fails for
a cookie that is not live, so that a cookie given back twice shows. The mock interface's
ListInhibits answers the live requests as (cookie, application, reason).
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.inhibits = {}
    mock.next_cookie = 1


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='u')
def Inhibit(self, application, reason):
    cookie = self.next_cookie
    self.next_cookie += 1
    self.inhibits[cookie] = (application, reason)
    return dbus.UInt32(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def UnInhibit(self, cookie):
    if self.inhibits.pop(int(cookie), None) is None:
        raise dbus.exceptions.DBusException(f'No live inhibit with cookie {cookie}',
                                            name='org.freedesktop.ScreenSaver.Error.UnknownCookie')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(uss)')
def ListInhibits(self):
    return dbus.Array([(dbus.UInt32(c), a, r) for c, (a, r) in self.inhibits.items()],
                      signature='(uss)')
