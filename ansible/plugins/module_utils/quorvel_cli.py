# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see LICENSE in the repository's root)
"""Runs quorvel-cli for the modules and reads its JSON document.

The tool prints one JSON document on standard output on every run, failures included, so
every call here goes through --json and reads that document; the exit status only tells
which kind of failure it was. The tool is always given an argument list, never a shell
line, and no standard input (without a terminal it asks nothing: an older image is refused
unless allow_older).
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os

# Exit statuses of quorvel-cli.
EXIT_OK = 0
EXIT_DEVICE_FAILED = 1
EXIT_BAD_INPUT = 2
EXIT_NO_ADAPTER = 3
EXIT_ABANDONED = 130


def common_arguments():
    """The options every module of the collection takes."""
    return dict(
        cli=dict(type='path', default='quorvel-cli'),
        interface=dict(type='str'),
    )


def base_command(module, cli_path):
    params = module.params
    cmd = [cli_path, '--json', '-q']
    if params.get('interface'):
        cmd += ['-i', params['interface']]
    return cmd


def find_cli(module):
    """The tool's absolute path; fails the task when it is not there."""
    given = module.params['cli']
    if os.sep in given:
        if not os.access(given, os.X_OK):
            module.fail_json(msg='quorvel-cli not found or not executable: %s' % given)
        return given
    return module.get_bin_path(given, required=True)


def run_json(module, cmd, cwd=None):
    """Runs CMD (a list) and returns (status, document, stderr).

    The document is the tool's JSON; a run that printed none (a crash, a tool too old for
    --json) fails the task with what it said.
    """
    rc, out, err = module.run_command(cmd, cwd=cwd, data=None, binary_data=False,
                                      environ_update={'LC_ALL': 'C'})
    try:
        doc = json.loads(out)
    except ValueError:
        module.fail_json(msg='quorvel-cli printed no JSON document (status %d)' % rc,
                         cmd=cmd, rc=rc, stdout=out, stderr=err)
    if not isinstance(doc, dict):
        module.fail_json(msg='quorvel-cli printed an unexpected document', cmd=cmd, rc=rc,
                         stdout=out, stderr=err)
    return rc, doc, err


def tool_error(doc, default):
    """The tool's own reason for a failed run: its error text, else its message."""
    return doc.get('error') or doc.get('message') or default


def tool_warnings(stderr):
    """The warning lines the tool wrote on standard error, without its name."""
    warnings = []
    for line in (stderr or '').splitlines():
        text = line.strip()
        if text.startswith('quorvel-cli: '):
            text = text[len('quorvel-cli: '):]
        if text.startswith('warning: '):
            warnings.append(text)
    return warnings


def image_info(module, cli, path):
    """The tool's info document of the image at PATH, or None when it reads no image."""
    rc, doc = run_json(module, [cli, '--json', 'info', path])[:2]
    if rc != EXIT_OK or not doc.get('ok'):
        return None
    return doc


def image_version(info):
    return ((info or {}).get('identity') or {}).get('version')


def list_devices(module, cli, folder):
    """(devices, document): the tool's list --long entries of the segment, walked against
    FOLDER's images when FOLDER is given. No device answering gives an empty list; any
    other failure of the tool fails the task."""
    cmd = base_command(module, cli)
    if folder:
        cmd += ['-C', folder]
    cmd += ['list', '--long']
    rc, doc, err = run_json(module, cmd)
    if rc == EXIT_DEVICE_FAILED and not doc.get('ok') and \
            'no device answered' in tool_error(doc, ''):
        return [], doc
    if rc != EXIT_OK or not doc.get('ok'):
        module.fail_json(msg='quorvel-cli list: %s' % tool_error(doc, 'status %d' % rc),
                         rc=rc, document=doc, stderr=err)
    return list(doc.get('devices') or []), doc
