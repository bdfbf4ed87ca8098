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
  - In check mode nothing is written. The module searches and reads each device's identity
    (C(quorvel-cli list --long) against the images) and reports what would be written, the
    version before and after. No start or write frame is sent.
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
      - Writes an image older than what the device runs (C(--yes)); without it such a device is
        refused and the task fails.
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
    description: Reports what would be written; sends search and identity frames only.
  diff_mode:
    support: full
    description: The versions of the devices written (or that would be), before and after.
notes:
  - The tool asks nothing without a terminal; the module never gives it one.
  - The tool appends each device's session to its history on the host.
extends_documentation_fragment:
  - quorvel.firmware.quorvel
author:
  - Quorvel developers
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
    mode the module's plan for each device (device, outcome, before, after, image, reason).
  returned: always
  type: list
  elements: dict
document:
  description: The tool's JSON document of the run (the list's in check mode).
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
    EXIT_OK, base_command, common_arguments, find_cli, image_info, image_version,
    is_older, list_devices, run_json, tool_error)

MAC_RE = re.compile(r'^[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}$')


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


def read_run(entries):
    """(done, current, failed, changed) from the tool's entries."""
    done, current, failed = [], [], []
    changed = False
    for e in entries:
        written = e.get('outcome') == 'done' or bool(e.get('halfWritten'))
        changed = changed or written
        if e.get('ok') and e.get('outcome') == 'done':
            image = e.get('image') or {}
            done.append(dict(device=e.get('device'), before=e.get('versionBefore'),
                             after=e.get('versionAfter') or image.get('version'),
                             image=image.get('path'), confirmed=e.get('confirmed')))
        elif e.get('ok') and e.get('outcome') == 'current':
            current.append(e.get('device'))
        elif not e.get('ok'):
            failed.append(dict(device=e.get('device'), outcome=e.get('outcome'),
                               phase=e.get('phase'), block=e.get('block'),
                               half_written=bool(e.get('halfWritten')),
                               version=e.get('versionBefore'),
                               reason=tool_error(e, 'failed')))
    return done, current, failed, changed


def upgrade(module, cli, names):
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
    rc, doc, err = run_json(module, cmd)
    if 'devices' in doc:
        entries = list(doc['devices'])
    elif 'device' in doc:
        entries = [doc]
    else:
        # Nothing was sent: bad input, no adapter, nobody answering --all.
        module.fail_json(msg='quorvel-cli upgrade: %s' % tool_error(doc, 'status %d' % rc),
                         changed=False, done=[], current=[], failed_devices=[], devices=[],
                         document=doc, status=rc, stderr=err)
    done, current, failed, changed = read_run(entries)
    if rc != EXIT_OK and not failed:
        failed.append(dict(device=None, outcome=None, phase=None, block=None,
                           half_written=False, version=None,
                           reason=tool_error(doc, 'quorvel-cli ended with status %d' % rc)))
    finish(module, changed, done, current, failed, entries, doc, status=rc)


def same_device(word, entry):
    if MAC_RE.match(word):
        return word.lower().replace('-', ':') == (entry.get('mac') or '').lower()
    return word.upper() == (entry.get('name') or '').upper()


def walk_folder(module):
    """The folder the check's walk reads: the images folder, or one holding only IMAGE."""
    p = module.params
    if p['images']:
        return p['images']
    folder = os.path.join(module.tmpdir, 'walk')
    os.mkdir(folder)
    image = os.path.abspath(p['image'])
    os.symlink(image, os.path.join(folder, os.path.basename(image)))
    return folder


def plan_device(module, entry, folder, infos):
    """The module's plan for one device found: its outcome, versions and reason."""
    p = module.params
    plan = dict(device=entry['name'], before=entry.get('version'), after=None,
                image=entry.get('image'), reason=None)
    if entry.get('version') is None:
        plan.update(outcome='failed', reason='%s gave no identity' % entry['name'])
        return plan
    if not entry.get('image'):
        plan.update(outcome='refused', reason=(
            'the image is not for the hardware of %s' % entry['name'] if p['image']
            else 'no image in the folder suits %s' % entry['name']))
        return plan
    path = os.path.join(folder, entry['image'])
    if path not in infos:
        infos[path] = image_info(module, module.cli, path)
    after = image_version(infos[path])
    plan['after'] = after
    if after is None:
        plan.update(outcome='refused', reason='%s: not an image' % entry['image'])
    elif after == plan['before'] and not p['reinstall']:
        plan.update(outcome='current')
    elif is_older(plan['before'], after) and not p['allow_older']:
        plan.update(outcome='refused', reason="the image's version %s is older than the "
                    "device's %s (allow_older writes it)" % (after, plan['before']))
    else:
        plan.update(outcome='would-write')
    return plan


def check(module, cli, names):
    p = module.params
    if p['sha256']:
        info = image_info(module, cli, p['image'])
        if info is None:
            module.fail_json(msg='image: %s holds no image' % p['image'])
        if info.get('sha256', '').lower() != p['sha256'].lower():
            module.fail_json(msg='%s: its SHA-256 is %s, not %s' % (
                p['image'], info.get('sha256'), p['sha256'].lower()))
    folder = walk_folder(module)
    found, doc = list_devices(module, cli, folder)
    if names is None:
        if not found:
            module.fail_json(msg='no device answered the search', document=doc)
        targets = found
    else:
        targets = []
        for word in names:
            entry = next((e for e in found if same_device(word, e)), None)
            if entry is None:
                targets.append(dict(name=word.upper(), missing=True))
            elif entry not in targets:
                targets.append(entry)
    infos = {}
    plans = []
    for t in targets:
        if t.get('missing'):
            plans.append(dict(device=t['name'], outcome='failed', before=None, after=None,
                              image=None, reason='%s did not answer the search' % t['name']))
        else:
            plans.append(plan_device(module, t, folder, infos))
    would = [dict(device=x['device'], before=x['before'], after=x['after'], image=x['image'])
             for x in plans if x['outcome'] == 'would-write']
    current = [x['device'] for x in plans if x['outcome'] == 'current']
    failed = [dict(device=x['device'], outcome=x['outcome'], phase=None, block=None,
                   half_written=False, version=x['before'], reason=x['reason'])
              for x in plans if x['outcome'] in ('failed', 'refused')]
    finish(module, bool(would), [], current, failed, plans, doc, would_write=would)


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
    cli = find_cli(module)
    module.cli = cli
    if module.check_mode:
        check(module, cli, names)
    else:
        upgrade(module, cli, names)


if __name__ == '__main__':
    main()
