// Tessel's companion in GNOME Shell. GNOME gives a Wayland program no way
// to place its window, keep it above the others or hear clicks and keys
// meant for other programs; the Shell can, and does it for Tessel's panel
// only. Tessel speaks to it over the session bus (org.tessel.Shell, the
// interface below); everything here follows what Tessel asks, only Tessel
// (the owner of its own name on the bus) may ask, and it all stops when
// Tessel leaves the bus.
/* exported init */

const {Clutter, Gio, GLib, Meta, Shell, St} = imports.gi;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;
const Workspace = imports.ui.workspace;
const ExtensionUtils = imports.misc.extensionUtils;

const Me = ExtensionUtils.getCurrentExtension();
const Logic = Me.imports.logic;

const BUS_NAME = 'org.tessel.Shell';
// How often the pointer's buttons are read while Tessel watches them: about
// a frame, far shorter than a hand's click.
const POLL_MS = 10;
const OBJECT_PATH = '/org/tessel/Shell';
const INTERFACE = `
<node>
  <interface name="org.tessel.Shell1">
    <method name="RegisterPanel"><arg type="s" name="title" direction="in"/></method>
    <method name="WatchPointer"><arg type="b" name="watching" direction="in"/></method>
    <method name="GrabKeys"><arg type="b" name="grabbed" direction="in"/></method>
    <method name="SetMenu"><arg type="s" name="menu" direction="in"/></method>
    <method name="GetWorkArea"><arg type="(iiii)" name="area" direction="out"/></method>
    <signal name="Pointer">
      <arg type="s" name="kind"/><arg type="d" name="x"/><arg type="d" name="y"/>
      <arg type="u" name="time"/>
    </signal>
    <signal name="Key"><arg type="s" name="name"/></signal>
    <signal name="MenuActivated"><arg type="s" name="id"/></signal>
    <signal name="WorkAreaChanged"><arg type="(iiii)" name="area"/></signal>
    <property name="Version" type="u" access="read"/>
  </interface>
</node>`;

function workArea() {
    const area = Main.layoutManager.getWorkAreaForMonitor(Main.layoutManager.primaryIndex);
    return {x: area.x, y: area.y, width: area.width, height: area.height};
}

// Tessel's panel window: found by the process that registered and the
// title it named; kept at the edge, above all, on every workspace.
class Panel {
    constructor(pid, title, onFocus) {
        this._pid = pid;
        this._title = title;
        this._onFocus = onFocus;
        this.window = null;
        this._windowSignals = [];
        this._later = 0;
        this._created = global.display.connect('window-created', (_d, w) => this._consider(w));
        this._workAreas = global.display.connect('workareas-changed', () => this.place());
        this._focus = global.display.connect('notify::focus-window', () => this._focusChanged());
        // As the Shell ends, its windows go without being placed again.
        this._closing = global.display.connect('closing', () => this.destroy());
        const focused = global.display.focus_window;
        this._lastOther = focused && focused.get_pid() !== pid ? focused : null;
        for (const actor of global.get_window_actors())
            this._consider(actor.meta_window);
    }

    _consider(window) {
        if (this.window || window.get_pid() !== this._pid)
            return;
        // The title may come after the window.
        const check = () => {
            if (this.window || window.get_title() !== this._title)
                return;
            this._adopt(window);
        };
        check();
        if (!this.window) {
            const id = window.connect('notify::title', () => {
                check();
                if (this.window)
                    window.disconnect(id);
            });
        }
    }

    _adopt(window) {
        this.window = window;
        window.make_above();
        window.stick();
        this._windowSignals = [
            window.connect('size-changed', () => this.place()),
            window.connect('position-changed', () => this.place()),
            window.connect('unmanaged', () => this._lose()),
        ];
        this.place();
        if (global.display.focus_window === window)
            this._onFocus(this._lastOther);
    }

    _lose() {
        this._windowSignals = [];
        this.window = null;
    }

    // Deferred: mutter ignores a move made from inside its own placement
    // of a newly shown window (the signals come from there).
    place() {
        if (this._later)
            return;
        this._later = Meta.later_add(Meta.LaterType.BEFORE_REDRAW, () => {
            this._later = 0;
            this._placeNow();
            return GLib.SOURCE_REMOVE;
        });
    }

    _placeNow() {
        if (!this.window)
            return;
        const frame = this.window.get_frame_rect();
        const target = Logic.panelPosition(workArea(), frame);
        if (frame.x !== target.x || frame.y !== target.y)
            this.window.move_frame(false, target.x, target.y);
    }

    frame() {
        if (!this.window)
            return null;
        const r = this.window.get_frame_rect();
        return {x: r.x, y: r.y, width: r.width, height: r.height};
    }

    // Mutter gives the focus to a window as it appears and when it is
    // clicked, and lets no extension refuse it: the panel hands it straight
    // back to the window the user was working in. Tessel's other windows
    // (About, the preview) keep it.
    _focusChanged() {
        const focused = global.display.focus_window;
        if (!focused)
            return;
        if (focused === this.window)
            this._onFocus(this._lastOther);
        else if (focused.get_pid() !== this._pid)
            this._lastOther = focused;
    }

    destroy() {
        if (this._later)
            Meta.later_remove(this._later);
        this._later = 0;
        if (!this._created)
            return;
        for (const id of [this._created, this._workAreas, this._focus, this._closing])
            global.display.disconnect(id);
        this._created = 0;
        if (this.window) {
            for (const id of this._windowSignals)
                this.window.disconnect(id);
        }
        this.window = null;
    }
}

// The top-bar button with Tessel's menu, built from what Tessel sends.
class Indicator {
    constructor(activate) {
        this._activate = activate;
        this.button = new PanelMenu.Button(0.0, 'Tessel', false);
        const icon = Me.dir.get_child('icon.svg');
        this.button.add_child(new St.Icon({
            gicon: icon.query_exists(null) ? new Gio.FileIcon({file: icon})
                : new Gio.ThemedIcon({name: 'org.tessel.Tessel'}),
            style_class: 'system-status-icon',
        }));
        Main.panel.addToStatusArea(Me.uuid, this.button);
    }

    setMenu(items) {
        const menu = this.button.menu;
        menu.removeAll();
        this._fill(menu, items);
    }

    _fill(menu, items) {
        for (const item of items) {
            if (item.separator) {
                menu.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
            } else if (item.items) {
                const sub = new PopupMenu.PopupSubMenuMenuItem(item.label);
                this._fill(sub.menu, item.items);
                menu.addMenuItem(sub);
            } else {
                const entry = new PopupMenu.PopupMenuItem(item.label, {reactive: item.enabled !== false});
                if (item.checked !== undefined)
                    entry.setOrnament(item.checked ? PopupMenu.Ornament.DOT : PopupMenu.Ornament.NONE);
                entry.connect('activate', () => this._activate(item.id));
                menu.addMenuItem(entry);
            }
        }
    }

    destroy() {
        this.button.destroy();
    }
}

// What the Shell shows in the overview, Alt+Tab and the dash comes from
// these calls; the panel is left out of each while Tessel runs.
class Hiding {
    constructor(isPanel) {
        this._saved = [];
        const patch = (object, name, wrap) => {
            const original = object[name];
            this._saved.push([object, name, original]);
            object[name] = wrap(original);
        };
        patch(Workspace.Workspace.prototype, '_isOverviewWindow', original => function (window) {
            return !isPanel(window) && original.call(this, window);
        });
        // Alt+Tab asks the display for its list.
        patch(Meta.Display.prototype, 'get_tab_list', original => function (...args) {
            return original.apply(this, args).filter(w => !isPanel(w));
        });
        patch(Shell.AppSystem.prototype, 'get_running', original => function () {
            return original.call(this).filter(app => {
                const windows = app.get_windows();
                return windows.length === 0 || !windows.every(isPanel);
            });
        });
    }

    destroy() {
        for (const [object, name, original] of this._saved.reverse())
            object[name] = original;
        this._saved = [];
    }
}

// One running Tessel: its panel, pointer watch, keys and menu.
class Session {
    constructor(service, title) {
        this._service = service;
        this._title = title;
        this.panel = null;
        this.hiding = new Hiding(w => w === this.panel?.window);
        this.indicator = null;
        this._filter = 0;
        this._poll = 0;
        this._buttons = {};
        this._keys = new Map();
        this._keysSignal = 0;
    }

    // Two sources, one stream of presses and releases: an event filter,
    // which sees every event that reaches the Shell itself (the desktop, the
    // top bar) before the Shell acts on it; and, for clicks mutter hands
    // straight to a window, the pointer's buttons read once a frame. Each
    // passes the event on: the click still reaches what was clicked.
    findPanel(pid) {
        if (this.panel || !this._title)
            return;
        this.panel = new Panel(pid, this._title, w => {
            // A window that has gone since has no actor.
            if (w?.get_compositor_private())
                w.focus(global.get_current_time());
        });
    }

    watchPointer(watching) {
        if (watching && !this._filter) {
            this._buttons = Logic.buttonsOf(global.get_pointer()[2], Clutter.ModifierType);
            this._filter = Clutter.Event.add_filter(global.stage, event => {
                this._event(event);
                return Clutter.EVENT_PROPAGATE;
            });
            this._poll = GLib.timeout_add(GLib.PRIORITY_DEFAULT, POLL_MS, () => {
                const [x, y, mods] = global.get_pointer();
                const now = Logic.buttonsOf(mods, Clutter.ModifierType);
                for (const button of [1, 3]) {
                    if (now[button] !== this._buttons[button])
                        this._button(button, now[button], x, y, global.get_current_time());
                }
                return GLib.SOURCE_CONTINUE;
            });
        } else if (!watching && this._filter) {
            Clutter.Event.remove_filter(this._filter);
            GLib.source_remove(this._poll);
            this._filter = 0;
            this._poll = 0;
        }
    }

    _event(event) {
        const type = event.type();
        const press = type === Clutter.EventType.BUTTON_PRESS;
        if (!press && type !== Clutter.EventType.BUTTON_RELEASE)
            return;
        const [x, y] = event.get_coords();
        this._button(event.get_button(), press, x, y, event.get_time());
    }

    _button(button, down, x, y, time) {
        if (!(button in this._buttons) || this._buttons[button] === down)
            return;
        this._buttons[button] = down;
        // The panel's own clicks are Tessel's to hear.
        if (!Logic.outside(this.panel?.frame(), x, y))
            return;
        const kind = Logic.pointerKind(down, !down, button);
        this._service.emit('Pointer', new GLib.Variant('(sddu)', [kind, x, y, time]));
    }

    grabKeys(grabbed) {
        if (grabbed && this._keys.size === 0) {
            for (const key of Logic.KEYS) {
                const action = global.display.grab_accelerator(key.accelerator, Meta.KeyBindingFlags.NONE);
                if (action === Meta.KeyBindingAction.NONE)
                    continue;
                Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.ALL);
                this._keys.set(action, key.name);
            }
            this._keysSignal = global.display.connect('accelerator-activated', (_d, action) => {
                const name = this._keys.get(action);
                if (name)
                    this._service.emit('Key', new GLib.Variant('(s)', [name]));
            });
        } else if (!grabbed && this._keys.size) {
            global.display.disconnect(this._keysSignal);
            this._keysSignal = 0;
            for (const action of this._keys.keys()) {
                global.display.ungrab_accelerator(action);
                Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NONE);
            }
            this._keys.clear();
        }
    }

    setMenu(items) {
        if (!this.indicator) {
            this.indicator = new Indicator(id =>
                this._service.emit('MenuActivated', new GLib.Variant('(s)', [id])));
        }
        this.indicator.setMenu(items);
    }

    destroy() {
        this.watchPointer(false);
        this.grabKeys(false);
        this.indicator?.destroy();
        this.hiding.destroy();
        this.panel?.destroy();
    }
}

function nameOwner(name) {
    return new Promise((resolve, reject) => {
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetNameOwner', new GLib.Variant('(s)', [name]), new GLib.VariantType('(s)'),
            Gio.DBusCallFlags.NONE, -1, null, (bus, result) => {
                try {
                    resolve(bus.call_finish(result).deepUnpack()[0]);
                } catch (e) {
                    reject(e);
                }
            });
    });
}

class Service {
    constructor() {
        this._registrations = new Logic.Registrations(nameOwner);
        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        // Tessel gone, or its name taken by another process: its session ends.
        this._tessel = Gio.bus_watch_name_on_connection(Gio.DBus.session, Logic.TESSEL_BUS_NAME,
            Gio.BusNameWatcherFlags.NONE, (_c, _n, owner) => this._registrations.ownerChanged(owner),
            () => this._registrations.ownerChanged(null));
        this._workAreas = global.display.connect('workareas-changed', () =>
            this.emit('WorkAreaChanged', new GLib.Variant('((iiii))', [this._area()])));
    }

    get Version() {
        return 1;
    }

    emit(signal, parameters) {
        if (this._registrations.session)
            this._dbus.emit_signal(signal, parameters);
    }

    _area() {
        const a = workArea();
        return [a.x, a.y, a.width, a.height];
    }

    GetWorkArea() {
        return this._area();
    }

    // Tessel does not wait for the answer; the panel is looked for once the
    // bus has said whose it is.
    RegisterPanelAsync([title], invocation) {
        const sender = invocation.get_sender();
        let session = null;
        this._registrations.register(sender, () => (session = new Session(this, title))).then(isTessel => {
            if (!isTessel) {
                invocation.return_dbus_error('org.tessel.Shell.Error.NotTessel',
                    `only the owner of ${Logic.TESSEL_BUS_NAME} may register`);
                return;
            }
            invocation.return_value(null);
            this._findPanel(sender, session);
        });
    }

    _findPanel(sender, session) {
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (bus, result) => {
                try {
                    const [pid] = bus.call_finish(result).deepUnpack();
                    if (this._registrations.session === session)
                        session.findPanel(pid);
                } catch (e) {
                    logError(e, 'Tessel: the caller of RegisterPanel is gone');
                }
            });
    }

    // The other calls come from the registered Tessel only: `act` runs with
    // its session.
    _from(invocation, act) {
        this._registrations.find(invocation.get_sender()).then(session => {
            if (!session) {
                invocation.return_dbus_error('org.tessel.Shell.Error.NotRegistered',
                    'call RegisterPanel first');
                return;
            }
            try {
                act(session);
                invocation.return_value(null);
            } catch (e) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', String(e.message));
            }
        });
    }

    WatchPointerAsync([watching], invocation) {
        this._from(invocation, session => session.watchPointer(watching));
    }

    GrabKeysAsync([grabbed], invocation) {
        this._from(invocation, session => session.grabKeys(grabbed));
    }

    SetMenuAsync([json], invocation) {
        this._from(invocation, session => session.setMenu(Logic.parseMenu(json)));
    }

    destroy() {
        global.display.disconnect(this._workAreas);
        Gio.bus_unwatch_name(this._tessel);
        this._registrations.end();
        Gio.bus_unown_name(this._name);
        this._dbus.unexport();
    }
}

class Extension {
    enable() {
        this._service = new Service();
    }

    disable() {
        this._service.destroy();
        this._service = null;
    }
}

function init() {
    return new Extension();
}
