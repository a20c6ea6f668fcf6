// Parses each file given (the extensions' scripts, which need the Shell to
// run) and fails on the first syntax error: gjs syntax_check.js FILE...
/* global imports, ARGV */

const {GLib} = imports.gi;
const System = imports.system;
const decoder = new TextDecoder();

let failed = false;
for (const path of ARGV) {
    const [, bytes] = GLib.file_get_contents(path);
    try {
        // eslint-disable-next-line no-new-func
        new Function(decoder.decode(bytes));
    } catch (e) {
        printerr(`${path}: ${e}`);
        failed = true;
    }
}
System.exit(failed ? 1 : 0);
