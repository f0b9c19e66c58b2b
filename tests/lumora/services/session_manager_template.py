'''GNOME's session manager, as far as the desktop portal's GTK backend uses it for inhibits, as a
python-dbusmock template.

Inhibit(app_id, toplevel_xid, reason, flags) answers a new cookie; Uninhibit(cookie) gives it
back and fails for a cookie that is not live. The mock interface's ListInhibits answers the live
inhibits as (cookie, reason, flags).
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.gnome.SessionManager'
MAIN_OBJ = '/org/gnome/SessionManager'
MAIN_IFACE = 'org.gnome.SessionManager'
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.inhibits = {}
    mock.next_cookie = 1


@dbus.service.method(MAIN_IFACE, in_signature='susu', out_signature='u')
def Inhibit(self, _app_id, _toplevel_xid, reason, flags):
    cookie = self.next_cookie
    self.next_cookie += 1
    self.inhibits[cookie] = (reason, flags)
    return dbus.UInt32(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def Uninhibit(self, cookie):
    if self.inhibits.pop(int(cookie), None) is None:
        raise dbus.exceptions.DBusException(f'No live inhibit with cookie {cookie}',
                                            name='org.gnome.SessionManager.NotFound')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(usu)')
def ListInhibits(self):
    return dbus.Array([(dbus.UInt32(c), r, dbus.UInt32(f)) for c, (r, f) in self.inhibits.items()],
                      signature='(usu)')
