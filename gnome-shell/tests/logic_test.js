// The extension's decisions, under gjs alone: gjs -I <extension folder> logic_test.js
/* global imports */

const Logic = imports.logic;
const System = imports.system;
const GLib = imports.gi.GLib;

let failures = 0;
function check(label, actual, expected) {
    const a = JSON.stringify(actual), e = JSON.stringify(expected);
    if (a !== e) {
        failures++;
        printerr(`FAIL ${label}: ${a}, expected ${e}`);
    }
}
function throws(label, f) {
    try {
        f();
    } catch (e) {
        return;
    }
    failures++;
    printerr(`FAIL ${label}: did not throw`);
}

// Placement: against the work area's right edge, centred, rounded down.
for (const [label, area, size, expected] of [
    ['a top bar', {x: 0, y: 32, width: 1280, height: 768}, {width: 26, height: 124}, {x: 1254, y: 354}],
    ['odd room', {x: 0, y: 32, width: 1280, height: 768}, {width: 172, height: 211}, {x: 1108, y: 310}],
    ['a second monitor first', {x: 1920, y: 0, width: 1440, height: 900}, {width: 26, height: 124},
        {x: 3334, y: 388}],
    ['taller than the room', {x: 0, y: 32, width: 800, height: 100}, {width: 50, height: 300}, {x: 750, y: -68}],
])
    check(`panelPosition: ${label}`, Logic.panelPosition(area, size), expected);

// Button events by their name on the bus; others are not Tessel's.
for (const [args, expected] of [
    [[true, false, 1], 'leftDown'], [[false, true, 1], 'leftUp'],
    [[true, false, 3], 'rightDown'], [[false, true, 3], 'rightUp'],
    [[true, false, 2], null], [[false, false, 1], null], [[true, false, 8], null],
])
    check(`pointerKind ${args}`, Logic.pointerKind(...args), expected);

const types = {BUTTON1_MASK: 1 << 8, BUTTON3_MASK: 1 << 10};
check('buttonsOf none', Logic.buttonsOf(0, types), {1: false, 3: false});
check('buttonsOf left with a modifier', Logic.buttonsOf((1 << 8) | 4, types), {1: true, 3: false});
check('buttonsOf both', Logic.buttonsOf((1 << 8) | (1 << 10), types), {1: true, 3: true});
check('buttonsOf middle only', Logic.buttonsOf(1 << 9, types), {1: false, 3: false});

// Outside: the rectangle's far edges are outside, as Qt's are.
const r = {x: 10, y: 20, width: 30, height: 40};
for (const [x, y, expected] of [[10, 20, false], [39, 59, false], [40, 30, true], [20, 60, true],
    [9, 30, true], [20, 19, true]])
    check(`outside ${x},${y}`, Logic.outside(r, x, y), expected);
check('outside with no panel yet', Logic.outside(null, 0, 0), true);

// The menu Tessel sends.
check('parseMenu keeps what it shows', Logic.parseMenu(JSON.stringify([
    {id: '0', label: 'About Tessel'}, {separator: true},
    {id: '3', label: 'Night Shift', enabled: false},
    {id: '4', label: '50%', checked: true, extra: 'dropped'},
    {id: '5', label: 'More', items: [{id: '5.0', label: 'Inner', checked: false}]},
])), [
    {id: '0', label: 'About Tessel'}, {separator: true},
    {id: '3', label: 'Night Shift', enabled: false},
    {id: '4', label: '50%', checked: true},
    {id: '5', label: 'More', items: [{id: '5.0', label: 'Inner', checked: false}]},
]);
for (const [label, json] of [
    ['not a list', '{"id": "0", "label": "x"}'],
    ['no label', '[{"id": "0"}]'],
    ['no id', '[{"label": "x"}]'],
    ['an id twice, one in a submenu', '[{"id": "0", "label": "a", "items": [{"id": "0", "label": "b"}]}]'],
    ['a submenu that is not a list', '[{"id": "0", "label": "a", "items": {}}]'],
    ['not JSON', '[{'],
])
    throws(`parseMenu refuses ${label}`, () => Logic.parseMenu(json));

check('keyName Escape', Logic.keyName('Escape'), 'Escape');
check('keyName Ctrl+Q', Logic.keyName('<Control>q'), 'Control+Q');
check('keyName other', Logic.keyName('<Alt>q'), null);

// Who may register: only the owner of Tessel's name, as the bus answers it.
// The bus is a table here; each answer comes when the test lets it go.
async function registrations() {
    const owners = {'org.tessel.Tessel': ':1.7'};
    const answers = [];
    const nameOwner = name => new Promise((resolve, reject) =>
        answers.push(() => (name in owners ? resolve(owners[name]) : reject(new Error('no owner')))));
    const answerAll = () => answers.splice(0).forEach(answer => answer());
    const made = [];
    const make = label => () => {
        const session = {label, destroyed: false, destroy() {
            this.destroyed = true;
        }};
        made.push(session);
        return session;
    };
    const r = new Logic.Registrations(nameOwner);

    // Tessel's calls sent right after its registration wait for the answer.
    const tessel = r.register(':1.7', make('tessel'));
    const early = r.find(':1.7');
    check('nothing registered before the bus answers', r.session, null);
    answerAll();
    check('Tessel is accepted', await tessel, true);
    check('its early call finds its session', (await early)?.label, 'tessel');

    // A stranger is refused and changes nothing, its calls included.
    for (const stranger of [':1.9', ':1.70', 'org.tessel.Tessel']) {
        const refused = r.register(stranger, make(stranger));
        const call = r.find(stranger);
        answerAll();
        check(`${stranger} is refused`, await refused, false);
        check(`${stranger}'s call finds nothing`, await call, null);
        check(`after ${stranger}, Tessel's session stands`,
            [r.session?.label, r.session?.destroyed], ['tessel', false]);
    }
    check('no session was made for a stranger', made.map(m => m.label), ['tessel']);

    // A stranger's registration in flight does not hold Tessel's calls up,
    // nor does it hide Tessel's own one in flight.
    const again = r.register(':1.7', make('tessel again'));
    const meanwhile = r.register(':1.9', make('stranger'));
    const next = r.find(':1.7');
    answerAll();
    check('Tessel registering again is accepted', [await again, await meanwhile], [true, false]);
    check('its call after that finds the new session', (await next)?.label, 'tessel again');
    check('the old session ended', made[0].destroyed, true);

    // The name unowned (Tessel starting, its name not yet taken): refused.
    delete owners['org.tessel.Tessel'];
    const unowned = r.register(':1.7', make('no name'));
    answerAll();
    check('a caller while nobody owns the name is refused', await unowned, false);
    check('...and the session stands', r.session?.label, 'tessel again');

    // The owner moves on: the same owner again changes nothing; another
    // owner, or none, ends the session.
    r.ownerChanged(':1.7');
    check('the same owner keeps the session', r.session?.label, 'tessel again');
    r.ownerChanged(':1.12');
    check('a new owner ends the session', [r.session, made[1].destroyed], [null, true]);
    check('...and Tessel\'s calls are refused', await r.find(':1.7'), null);
    r.ownerChanged(null);
    check('no session, no owner: nothing to end', r.session, null);
}

const loop = new GLib.MainLoop(null, false);
registrations().catch(e => {
    failures++;
    printerr(`FAIL registrations: ${e}\n${e.stack}`);
}).finally(() => loop.quit());
loop.run();

if (failures) {
    printerr(`${failures} failed`);
    System.exit(1);
}
print('all passed');
