#!/usr/bin/python
# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see LICENSE in the repository's root)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: upgrade
short_description: Upgrades the firmware of Veltra devices on the host's Ethernet segment
version_added: "1.0.0"
description:
  - Runs C(quorvel-cli --json upgrade) on the host for the devices named, or for every device
    its search finds, side by side on the host's segment.
  - A device that already runs the image's version is not written (unless C(reinstall)); the
    task is C(changed) only when a device was written.
  - When a device fails, the task fails, naming each failed device with its reason (the
    phase, the block, whether the device is left half-written); the devices that were done
    are still returned.
  - In check mode nothing is written. The module asks the tool for its plan (C(quorvel-cli
    --json upgrade --dry-run) with the same devices, image and options); the tool searches,
    reads each device's identity and walks the images, and says for each device the decision
    the real run would take, from the same rules. No start or write frame is sent. A device
    its last session left half-written is in C(would_write) whatever version it claims.
  - The tool's warnings (such as an upgrade history that cannot be written) become the
    task's warnings, whether the run succeeds or fails.
options:
  devices:
    description:
      - The devices, by name (C(ZK000010)) or MAC address, or the single word C(all) for every
        device the search finds.
    type: list
    elements: str
    required: true
  images:
    description:
      - The folder of C(.bin) images; each device gets the image the catalogue walk chooses
        for it (the newest that suits it).
      - Exactly one of C(images) and C(image).
    type: path
  image:
    description:
      - One image for every device; a device it does not suit is refused before anything is
        sent to it.
      - Exactly one of C(images) and C(image).
    type: path
  sha256:
    description:
      - The SHA-256 the image must have (64 hex digits, as its vendor publishes it); another
        file is refused before anything is sent. Only with C(image).
    type: str
  reinstall:
    description: Writes a device that already runs the image's version.
    type: bool
    default: false
  allow_older:
    description:
      - Writes an image older than what the device runs; without it such a device is refused
        and the task fails.
    type: bool
    default: false
  pace_ms:
    description:
      - The pause after each frame, in milliseconds (C(--pace-ms)); the tool's default when
        not given.
    type: int
  jobs:
    description: At most this many devices written at once (C(--jobs)); all at once by default.
    type: int
  confirm:
    description: Reads each device's version back after its reset (false gives C(--no-confirm)).
    type: bool
    default: true
attributes:
  check_mode:
    support: full
    description: Reports the tool's plan of what would be written; sends search and identity
      frames only.
  diff_mode:
    support: full
    description: The versions of the devices written (or that would be), before and after.
  action_group:
    support: full
    membership:
      - quorvel.firmware.all
    description: Takes its C(cli) and C(interface) from C(module_defaults) of the group
      C(quorvel.firmware.all).
requirements:
  - quorvel-cli 2.02 or later on the managed host (the quorvel package, or a build given with
    C(cli)), run as root or as a member of the group quorvel.
notes:
  - The tool asks nothing without a terminal; the module never gives it one.
  - The tool appends each device's session to its history on the host.
  - A device that does not answer holds the task for the tool's identity budget (about a
    minute) and the retries of its frames; the tool has no option to shorten them. Bound a
    whole task with the task keyword C(timeout) (seconds); a run cut off that way may leave a
    device half-written, which the next run writes again.
seealso:
  - module: quorvel.firmware.devices
extends_documentation_fragment:
  - quorvel.firmware.quorvel
author:
  - Quorvel developers (@quorvel)
'''

EXAMPLES = r'''
- name: Upgrade every device of the site from its images folder
  quorvel.firmware.upgrade:
    devices: all
    images: /srv/firmware
    interface: eth1

- name: One published image, checked against its digest, for two devices
  quorvel.firmware.upgrade:
    devices: [ZK000010, 0a:4d:71:00:00:11]
    image: /srv/firmware/veltra-r100-0201.bin
    sha256: 3f1c0f3a9d2e8b7c6a5f4e3d2c1b0a99887766554433221100ffeeddccbbaa99
    interface: eth1

- name: Go back to an older release
  quorvel.firmware.upgrade:
    devices: [ZK000010]
    image: /srv/firmware/veltra-r100-0105.bin
    allow_older: true
'''

RETURN = r'''
done:
  description: The devices written, verified and reset, with the versions before and after.
  returned: always
  type: list
  elements: dict
  sample: [{"device": "ZK000001", "before": "0105", "after": "0201", "image": "r100-0201.bin"}]
current:
  description: The devices that already ran the image's version and were not written.
  returned: always
  type: list
  elements: str
  sample: [ZK000002]
failed_devices:
  description:
    - The devices that failed or were refused, each with its reason.
    - C(phase) is C(start), C(write), C(verify) or C(reset) (null when no session ran),
      C(block) the block it stopped at (counted from 0, where the reason counts from 1),
      C(half_written) true when the device must be upgraded again.
  returned: always
  type: list
  elements: dict
  sample: [{"device": "ZK000003", "outcome": "failed", "phase": "write", "block": 3,
            "half_written": true, "version": "0105",
            "reason": "ZK000003 failed while writing block 4 of 32: ..."}]
would_write:
  description: In check mode, the devices that would be written, with the versions.
  returned: check mode
  type: list
  elements: dict
  sample: [{"device": "ZK000001", "before": "0105", "after": "0201", "image": "r100-0201.bin"}]
devices:
  description: The tool's entry of each device (each a single upgrade's document); in check
    mode the entries of its plan, each with C(plan) (write, current, older, not-suited,
    not-found or locked).
  returned: always
  type: list
  elements: dict
document:
  description: The tool's JSON document of the run without its devices, which are in
    C(devices) (each device's entry is given once).
  returned: always
  type: dict
status:
  description: The tool's exit status (0 every device done or current, 1 a device failed,
    2 bad usage or input, 3 no adapter, 130 abandoned).
  returned: when the tool ran an upgrade
  type: int
'''

import os
import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quorvel.firmware.plugins.module_utils.quorvel_cli import (
    EXIT_OK, base_command, common_arguments, find_cli, run_json, tool_error, tool_warnings)

# The tool's words for the flag the module gives as allow_older.
TOOL_OLDER_HINT = '(--yes upgrades anyway)'
MODULE_OLDER_HINT = '(allow_older writes it)'


def check_arguments(module):
    p = module.params
    names = [d.strip() for d in p['devices'] if d is not None and d.strip()]
    if not names:
        module.fail_json(msg='devices: name at least one device, or all')
    if 'all' in [n.lower() for n in names] and len(names) > 1:
        module.fail_json(msg='devices: all stands alone, not with device names')
    for n in names:
        if ',' in n:
            module.fail_json(msg='devices: one device per item, not %r' % n)
    if p['sha256'] is not None and not re.match(r'^[0-9A-Fa-f]{64}$', p['sha256']):
        module.fail_json(msg='sha256: 64 hex digits expected, not %r' % p['sha256'])
    if p['images'] is not None and not os.path.isdir(p['images']):
        module.fail_json(msg='images: no folder %s' % p['images'])
    if p['image'] is not None and not os.path.isfile(p['image']):
        module.fail_json(msg='image: no file %s' % p['image'])
    for key in ('pace_ms', 'jobs'):
        if p[key] is not None and p[key] < (1 if key == 'jobs' else 0):
            module.fail_json(msg='%s: %d is out of range' % (key, p[key]))
    return None if names[0].lower() == 'all' else names


def diff_of(entries):
    return dict(before=''.join('%s: %s\n' % (e['device'], e['before']) for e in entries),
                after=''.join('%s: %s\n' % (e['device'], e['after']) for e in entries))


def failure_text(f):
    where = []
    if f.get('phase'):
        where.append('phase %s' % f['phase'])
    if f.get('block') is not None:
        # Words count blocks from 1, as the tool's own do; the field keeps the JSON's count.
        where.append('block %d' % (f['block'] + 1))
    if f.get('half_written'):
        where.append('half-written')
    text = f['reason']
    if f['device'] and not text.startswith(f['device']):
        text = '%s: %s' % (f['device'], text)
    return text + (' (%s)' % ', '.join(where) if where else '')


def finish(module, changed, done, current, failed, devices, doc, **extra):
    result = dict(changed=changed, done=done, current=current, failed_devices=failed,
                  devices=devices, document=doc, **extra)
    written = extra.get('would_write', done)
    if module._diff and written:
        result['diff'] = diff_of(written)
    if failed:
        result['msg'] = '%d of %d device(s) failed: %s' % (
            len(failed), len(devices), '; '.join(failure_text(f) for f in failed))
        module.fail_json(**result)
    module.exit_json(**result)


def reason_of(entry):
    """The tool's reason for a device, in the module's words for its options."""
    if entry.get('plan') == 'older':
        before = entry.get('versionBefore')
        after = (entry.get('image') or {}).get('version')
        return "the image's version %s is older than the device's %s %s" % (
            after, before, MODULE_OLDER_HINT)
    return tool_error(entry, 'failed').replace(TOOL_OLDER_HINT, MODULE_OLDER_HINT)


def failure_of(e):
    return dict(device=e.get('device'), outcome=e.get('outcome'), phase=e.get('phase'),
                block=e.get('block'), half_written=bool(e.get('halfWritten')),
                version=e.get('versionBefore'), reason=reason_of(e))


def versions_of(e):
    image = e.get('image') or {}
    return dict(device=e.get('device'), before=e.get('versionBefore'),
                after=e.get('versionAfter') or image.get('version'),
                image=os.path.basename(image.get('path') or '') or None)


def read_run(entries):
    """(done, current, failed, changed) from the tool's entries."""
    done, current, failed = [], [], []
    changed = False
    for e in entries:
        written = e.get('outcome') == 'done' or bool(e.get('halfWritten'))
        changed = changed or written
        if e.get('ok') and e.get('outcome') == 'done':
            done.append(dict(versions_of(e), confirmed=e.get('confirmed')))
        elif e.get('ok') and e.get('outcome') == 'current':
            current.append(e.get('device'))
        elif not e.get('ok'):
            failed.append(failure_of(e))
    return done, current, failed, changed


def read_plan(entries):
    """(would_write, current, failed) from the entries of the tool's plan."""
    would, current, failed = [], [], []
    for e in entries:
        if e.get('plan') == 'write':
            would.append(versions_of(e))
        elif e.get('plan') == 'current':
            current.append(e.get('device'))
        else:
            failed.append(failure_of(e))
    return would, current, failed


def upgrade_command(module, cli, names):
    p = module.params
    cmd = base_command(module, cli)
    if p['pace_ms'] is not None:
        cmd += ['--pace-ms', str(p['pace_ms'])]
    if p['jobs'] is not None:
        cmd += ['--jobs', str(p['jobs'])]
    if p['images']:
        cmd += ['-C', p['images']]
    cmd += ['upgrade']
    cmd += ['--all'] if names is None else [','.join(names)]
    if p['image']:
        cmd += [os.path.abspath(p['image'])]
    if p['sha256']:
        cmd += ['--sha256', p['sha256']]
    if p['reinstall']:
        cmd += ['--reinstall']
    if p['allow_older']:
        cmd += ['--yes']
    if not p['confirm']:
        cmd += ['--no-confirm']
    if module.check_mode:
        cmd += ['--dry-run']
    return cmd


def upgrade(module, cli, names):
    """The run, or in check mode the tool's plan of it: one command, one reading."""
    rc, doc, err = run_json(module, upgrade_command(module, cli, names))
    for warning in tool_warnings(err):
        module.warn(warning)
    if 'devices' in doc:
        entries = list(doc['devices'])
    elif 'device' in doc:
        entries = [doc]
    else:
        # Nothing was sent: bad input, no adapter, nobody answering --all.
        module.fail_json(msg='quorvel-cli upgrade: %s' % tool_error(doc, 'status %d' % rc),
                         changed=False, done=[], current=[], failed_devices=[], devices=[],
                         document=doc, status=rc, stderr=err)
    # Each device's entry once: in devices, not again in the document.
    rest = dict((k, v) for k, v in doc.items() if k != 'devices') if 'devices' in doc else \
        dict(ok=doc.get('ok'))
    if module.check_mode:
        would, current, failed = read_plan(entries)
        finish(module, bool(would), [], current, failed, entries, rest, would_write=would,
               status=rc)
    done, current, failed, changed = read_run(entries)
    if rc != EXIT_OK and not failed:
        failed.append(dict(device=None, outcome=None, phase=None, block=None,
                           half_written=False, version=None,
                           reason=tool_error(doc, 'quorvel-cli ended with status %d' % rc)))
    finish(module, changed, done, current, failed, entries, rest, status=rc)


def main():
    argument_spec = common_arguments()
    argument_spec.update(
        devices=dict(type='list', elements='str', required=True),
        images=dict(type='path'),
        image=dict(type='path'),
        sha256=dict(type='str'),
        reinstall=dict(type='bool', default=False),
        allow_older=dict(type='bool', default=False),
        pace_ms=dict(type='int'),
        jobs=dict(type='int'),
        confirm=dict(type='bool', default=True),
    )
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[('images', 'image')],
        required_one_of=[('images', 'image')],
        required_by=dict(sha256='image'),
        supports_check_mode=True,
    )
    names = check_arguments(module)
    upgrade(module, find_cli(module), names)


if __name__ == '__main__':
    main()
