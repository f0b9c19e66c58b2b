'''The desktop portal's settings, as python-dbusmock template: only the colour scheme.

ReadOne('org.freedesktop.appearance', 'color-scheme') answers the scheme as a uint32 (0 no
preference, 1 prefer dark, 2 prefer light), and the older Read the same inside one more variant;
any other setting is an error, as the portal answers it. The mock interface's SetColorScheme(u)
changes the scheme and emits SettingChanged, as the portal does when the user changes it.
Parameter: color_scheme, the scheme to begin with (0 unless given).
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Settings'
SYSTEM_BUS = False

NAMESPACE = 'org.freedesktop.appearance'
KEY = 'color-scheme'


def load(mock, parameters):
    mock.color_scheme = int(parameters.get('color_scheme', 0))


def _scheme(self, namespace, key):
    if namespace != NAMESPACE or key != KEY:
        raise dbus.exceptions.DBusException(
            'Requested setting not found', name='org.freedesktop.portal.Error.NotFound')
    return dbus.UInt32(self.color_scheme)


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='v')
def ReadOne(self, namespace, key):
    return _scheme(self, namespace, key)


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='v')
def Read(self, namespace, key):
    # The older call answers the value inside a second variant.
    return dbus.UInt32(_scheme(self, namespace, key), variant_level=2)


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def SetColorScheme(self, scheme):
    self.color_scheme = int(scheme)
    self.EmitSignal(MAIN_IFACE, 'SettingChanged', 'ssv',
                    [NAMESPACE, KEY, dbus.UInt32(self.color_scheme, variant_level=1)])
