'''StatusNotifierWatcher mock template for python-dbusmock

Stands in for the tray host's watcher (org.kde.StatusNotifierWatcher on the
session bus), so that Qt's D-Bus tray backend believes a StatusNotifierItem
host is present and registers its item here.

Load it with:
    python3 -m dbusmock --session --template status_notifier_watcher_template.py

Entries in RegisteredStatusNotifierItems have the same form as in KDE's own
watcher: "<bus name><object path>", for example ":1.7/StatusNotifierItem".
The bus name is everything before the first '/', the object path is the rest.
RegisterStatusNotifierItem(s) accepts either form an item may send:
  - an object path ("/org/foo/Item"): the item lives on the caller's own
    connection, so the entry is "<caller's unique name>/org/foo/Item";
  - a bus name (":1.7" or "org.foo.Item"): the entry is
    "<bus name>/StatusNotifierItem".
Qt 6 sends the unique name of the private connection that QDBusTrayIcon opens
for the icon, so a Qt icon shows up as ":1.N/StatusNotifierItem".

A registration whose bus name is not on the bus, or which is already listed,
is ignored (as KDE does). When a listed bus name leaves the bus, its entry is
removed and StatusNotifierItemUnregistered(s) is emitted with that entry.

Every RegisterStatusNotifierItem call is logged like any dbusmock method, so
GetMethodCalls('RegisterStatusNotifierItem') works as usual.

Parameters:
  host_registered: initial value of IsStatusNotifierHostRegistered
                   (default True). With False, Qt treats the tray as absent.
'''

import time

import dbus
import dbus.service

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False

DEFAULT_ITEM_PATH = '/StatusNotifierItem'


def _items(mock):
    return mock.props[MAIN_IFACE]['RegisteredStatusNotifierItems']


def _record_call(mock, name, args):
    mock.log(f'{name} {" ".join(repr(a) for a in args)}')
    mock.call_log.append((int(time.time()), name, args))
    mock.MethodCalled(name, args)


def _name_has_owner(mock, name):
    daemon = mock.connection.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus')
    bus = dbus.Interface(daemon, 'org.freedesktop.DBus')
    return bool(bus.NameHasOwner(name))


def _register_item(self, service_or_path, sender=None):
    _record_call(self, 'RegisterStatusNotifierItem', [service_or_path])
    if service_or_path.startswith('/'):
        service, path = sender, service_or_path
    else:
        service, path = service_or_path, DEFAULT_ITEM_PATH
    entry = service + path
    items = _items(self)
    if entry in items or not _name_has_owner(self, service):
        return
    items.append(dbus.String(entry))
    self.EmitSignal(MAIN_IFACE, 'StatusNotifierItemRegistered', 's', [entry])


def _register_host(self, service, sender=None):
    _record_call(self, 'RegisterStatusNotifierHost', [service])


def _add_sender_aware_method(mock, name, func):
    # dbusmock's own AddMethod() does not hand the caller's bus name to the
    # method body, and an item that registers by object path needs it.
    method = dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='',
                                 sender_keyword='sender')(func)
    method.__name__ = name
    mock.methods.setdefault(MAIN_IFACE, {})[name] = ('s', '', '', method)


def _on_name_owner_changed(mock, name, _old_owner, new_owner):
    if new_owner:
        return
    items = _items(mock)
    gone = [entry for entry in items if entry.split('/', 1)[0] == name]
    for entry in gone:
        items.remove(entry)
        mock.EmitSignal(MAIN_IFACE, 'StatusNotifierItemUnregistered', 's', [entry])


def load(mock, parameters):
    host_registered = parameters.get('host_registered', True)
    if isinstance(host_registered, str):
        host_registered = host_registered.lower() not in ('0', 'false', 'no')

    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        # typed so that Introspect reports "as" even while the list is empty
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
        'IsStatusNotifierHostRegistered': dbus.Boolean(host_registered),
        'ProtocolVersion': dbus.Int32(0),
    }, signature='sv'))

    _add_sender_aware_method(mock, 'RegisterStatusNotifierItem', _register_item)
    _add_sender_aware_method(mock, 'RegisterStatusNotifierHost', _register_host)

    # Reset() runs load() again on the same object: subscribe only once.
    if not getattr(mock, '_sni_name_watch', None):
        mock._sni_name_watch = mock.connection.add_signal_receiver(
            lambda *a: _on_name_owner_changed(mock, *a),
            signal_name='NameOwnerChanged',
            dbus_interface='org.freedesktop.DBus',
            bus_name='org.freedesktop.DBus',
            path='/org/freedesktop/DBus')
