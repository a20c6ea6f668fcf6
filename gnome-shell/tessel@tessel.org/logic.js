// The extension's decisions, without the Shell: plain functions that the
// tests run under gjs alone.
/* exported panelPosition, pointerKind, buttonsOf, outside, parseMenu, KEYS, keyName,
   TESSEL_BUS_NAME, Registrations */

// Where a window of `size` goes: against the right edge of the work area,
// centred along it (rounded down, as Tessel rounds its own frame).
function panelPosition(workArea, size) {
    return {
        x: workArea.x + workArea.width - size.width,
        y: workArea.y + Math.floor((workArea.height - size.height) / 2),
    };
}

// The name Tessel's bus interface gives a button event, or null for events
// it does not hear (other buttons, other event types). Clutter's types and
// button numbers come in as arguments, so this file needs no Shell.
function pointerKind(isPress, isRelease, button) {
    const side = {1: 'left', 3: 'right'}[button];
    if (!side || !(isPress || isRelease))
        return null;
    return side + (isPress ? 'Down' : 'Up');
}

// Which of the two buttons Tessel hears are held, from a modifier mask
// (Clutter.ModifierType passed in).
function buttonsOf(mask, types) {
    return {1: (mask & types.BUTTON1_MASK) !== 0, 3: (mask & types.BUTTON3_MASK) !== 0};
}

function outside(rect, x, y) {
    if (rect === null || rect === undefined)
        return true;
    return x < rect.x || y < rect.y || x >= rect.x + rect.width || y >= rect.y + rect.height;
}

// Tessel's menu as it sends it: [{id, label, enabled?, checked?, items?} |
// {separator}].
// Anything else (a missing label, a loop of ids) is refused whole, so a
// half-built menu never shows.
function parseMenu(json) {
    const items = JSON.parse(json);
    const ids = new Set();
    const check = list => {
        if (!Array.isArray(list))
            throw new Error('a menu is a list');
        return list.map(item => {
            if (item.separator)
                return {separator: true};
            if (typeof item.id !== 'string' || typeof item.label !== 'string')
                throw new Error('an item needs an id and a label');
            if (ids.has(item.id))
                throw new Error(`the id ${item.id} is used twice`);
            ids.add(item.id);
            const out = {id: item.id, label: item.label};
            if (typeof item.checked === 'boolean')
                out.checked = item.checked;
            if (item.enabled === false)
                out.enabled = false;
            if (item.items !== undefined)
                out.items = check(item.items);
            return out;
        });
    };
    return check(items);
}

// The keys Tessel may ask for while its shelf is open: the accelerator the
// Shell grabs and the name the bus signal carries.
var KEYS = [
    {accelerator: 'Escape', name: 'Escape'},
    {accelerator: '<Control>q', name: 'Control+Q'},
];

function keyName(accelerator) {
    const key = KEYS.find(k => k.accelerator === accelerator);
    return key ? key.name : null;
}

// The name Tessel owns on the session bus while it runs (its application
// id). Only the owner of this name may drive the extension.
var TESSEL_BUS_NAME = 'org.tessel.Tessel';

// Who is registered. Any program on the session bus can call the
// extension; a registration counts only when the bus says the caller owns
// Tessel's name. `nameOwner(name)` answers a promise of the unique name that
// owns `name` (rejected when none does). One session at a time: one that
// registers again replaces its old one; a refused caller changes nothing.
var Registrations = class {
    constructor(nameOwner) {
        this._nameOwner = nameOwner;
        this.session = null;
        this._checking = new Map();  // sender: its registration's answer
    }

    // Resolves true, with `make()` as the session, when `sender` is Tessel.
    register(sender, make) {
        const done = this._nameOwner(TESSEL_BUS_NAME).then(owner => owner === sender, () => false)
            .then(isTessel => {
                if (this._checking.get(sender) === done)
                    this._checking.delete(sender);
                if (!isTessel)
                    return false;
                this.session?.destroy();
                this.session = make();
                this.session.sender = sender;
                return true;
            });
        this._checking.set(sender, done);
        return done;
    }

    // The session of `sender`, or null. Tessel's calls follow its
    // registration without waiting for the answer: while the bus is asked
    // about it, they wait here, in order.
    async find(sender) {
        const checking = this._checking.get(sender);
        if (checking)
            await checking;
        return this.session?.sender === sender ? this.session : null;
    }

    // Tessel's name has a new owner, or none (null): its session ends
    // unless that owner is its sender.
    ownerChanged(owner) {
        if (!this.session || this.session.sender === owner)
            return;
        this.session.destroy();
        this.session = null;
    }

    end() {
        this.session?.destroy();
        this.session = null;
    }
};
