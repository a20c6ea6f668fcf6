// For the end-to-end tests only, in a private headless Shell: what the
// Shell keeps from other callers (screenshots, the windows it manages, what
// its switchers list) and input from Clutter's virtual devices, which
// reach the Shell and its windows as a person's pointer and keyboard do.
/* exported init */

const {Clutter, Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
const Workspace = imports.ui.workspace;

const INTERFACE = `
<node>
  <interface name="org.tessel.ShellTest">
    <method name="HideOverview"/>
    <method name="Windows"><arg type="s" direction="out"/></method>
    <method name="Lists"><arg type="s" direction="out"/></method>
    <method name="Screenshot"><arg type="s" direction="in"/></method>
    <method name="Move"><arg type="d" direction="in"/><arg type="d" direction="in"/></method>
    <method name="Button"><arg type="u" direction="in"/><arg type="b" direction="in"/></method>
    <method name="Key"><arg type="u" direction="in"/><arg type="b" direction="in"/></method>
    <method name="Activate"><arg type="s" direction="in"/></method>
    <method name="TopBarItem"><arg type="s" direction="in"/><arg type="s" direction="out"/></method>
    <method name="Notifications"><arg type="s" direction="out"/></method>
  </interface>
</node>`;

function now() {
    return GLib.get_monotonic_time();
}

class Probe {
    constructor() {
        const seat = Clutter.get_default_backend().get_default_seat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._dbus.export(Gio.DBus.session, '/org/tessel/ShellTest');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.tessel.ShellTest',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    HideOverview() {
        Main.overview.hide();
    }

    Windows() {
        const focus = global.display.focus_window;
        return JSON.stringify(global.get_window_actors().map(a => a.meta_window).map(w => {
            const r = w.get_frame_rect();
            return {
                title: w.get_title(), wmClass: w.get_wm_class(), pid: w.get_pid(),
                x: r.x, y: r.y, width: r.width, height: r.height,
                wayland: w.get_client_type() === Meta.WindowClientType.WAYLAND,
                above: w.is_above(), sticky: w.is_on_all_workspaces(), focused: w === focus,
                mapped: w.get_compositor_private()?.visible ?? false,
            };
        }));
    }

    // What the overview, Alt+Tab and the dash would show, asked the way
    // the Shell asks.
    Lists() {
        const ws = global.workspace_manager.get_active_workspace();
        const overview = global.get_window_actors().map(a => a.meta_window)
            .filter(w => Workspace.Workspace.prototype._isOverviewWindow.call(null, w));
        return JSON.stringify({
            overview: overview.map(w => w.get_title()),
            altTab: global.display.get_tab_list(Meta.TabList.NORMAL, ws).map(w => w.get_title()),
            dash: Shell.AppSystem.get_default().get_running().map(a => a.get_id()),
            topBar: Object.keys(Main.panel.statusArea),
            workArea: (a => [a.x, a.y, a.width, a.height])(
                Main.layoutManager.getWorkAreaForMonitor(Main.layoutManager.primaryIndex)),
            overviewVisible: Main.overview.visible || Main.overview.animationInProgress,
            startingUp: Main.layoutManager._startingUp,
        });
    }

    ScreenshotAsync([path], invocation) {
        const file = Gio.File.new_for_path(path);
        const stream = file.replace(null, false, Gio.FileCreateFlags.NONE, null);
        new Shell.Screenshot().screenshot(false, stream, (shot, result) => {
            try {
                shot.screenshot_finish(result);
                stream.close(null);
                invocation.return_value(null);
            } catch (e) {
                invocation.return_gerror(e);
            }
        });
    }

    Move(x, y) {
        this._pointer.notify_absolute_motion(now(), x, y);
    }

    Button(button, down) {
        this._pointer.notify_button(now(), button,
            down ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
    }

    Key(keyval, down) {
        this._keyboard.notify_keyval(now(), keyval,
            down ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED);
    }

    // Gives a window the focus, as a click on it would.
    Activate(title) {
        const w = global.get_window_actors().map(a => a.meta_window).find(m => m.get_title() === title);
        if (!w)
            throw new Error(`no window ${title}`);
        w.activate(global.get_current_time());
    }

    // A top-bar button's place, and its menu's items (where they show, the
    // label and the ornament) while it is open.
    TopBarItem(role) {
        const button = Main.panel.statusArea[role];
        if (!button)
            return JSON.stringify(null);
        const box = actor => {
            const [x, y] = actor.get_transformed_position();
            const [width, height] = actor.get_transformed_size();
            return {x, y, width, height};
        };
        const items = button.menu.isOpen ? button.menu._getMenuItems().map(item => ({
            label: item.label?.text ?? null, ornament: item._ornament ?? null,
            reactive: item.reactive, ...box(item),
        })) : [];
        return JSON.stringify({...box(button), open: button.menu.isOpen, items});
    }

    Notifications() {
        return JSON.stringify(Main.messageTray.getSources().flatMap(source =>
            source.notifications.map(n => ({title: n.title, body: n.bannerBodyText}))));
    }

    destroy() {
        Gio.bus_unown_name(this._name);
        this._dbus.unexport();
    }
}

function init() {
    return {
        enable() {
            this._probe = new Probe();
        },
        disable() {
            this._probe.destroy();
            this._probe = null;
        },
    };
}
