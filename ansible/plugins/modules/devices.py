#!/usr/bin/python
# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see LICENSE in the repository's root)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: devices
short_description: The Veltra devices on the host's Ethernet segment, as facts
version_added: "1.0.0"
description:
  - Searches the host's Ethernet segment with C(quorvel-cli --json list --long) and reads
    each device's identity.
  - Sets the fact C(quorvel_devices), one entry per device found, sorted by name.
  - With C(images), each entry also names the image the catalogue walk chooses from that
    folder and that image's version.
  - Sends only search and identity frames; never writes a device.
  - A segment where no device answers is not a failure here; the list is empty.
options:
  images:
    description:
      - The folder of C(.bin) images on the host. The tool writes its catalogue C(Bin.id)
        into it (or into C(~/.cache/quorvel/) when the folder cannot be written).
      - Without it the entries have no image.
    type: path
attributes:
  check_mode:
    support: full
    description: Nothing is written in either mode; the facts are read in check mode too.
  diff_mode:
    support: none
    description: Nothing changes, so there is nothing to show.
  action_group:
    support: full
    membership:
      - quorvel.firmware.all
    description: Takes its C(cli) and C(interface) from C(module_defaults) of the group
      C(quorvel.firmware.all).
requirements:
  - quorvel-cli 2.02 or later on the managed host (the quorvel package, or a build given with
    C(cli)), run as root or as a member of the group quorvel.
seealso:
  - module: quorvel.firmware.upgrade
extends_documentation_fragment:
  - quorvel.firmware.quorvel
author:
  - Quorvel developers (@quorvel)
'''

EXAMPLES = r'''
- name: Find the devices of each site
  quorvel.firmware.devices:
    interface: eth1
    images: /srv/firmware

- name: Show what each device runs and what it would get
  ansible.builtin.debug:
    msg: "{{ item.name }}: {{ item.version }} -> {{ item.image_version | default('-') }}"
  loop: "{{ quorvel_devices }}"
'''

RETURN = r'''
ansible_facts:
  description: The facts set.
  returned: success
  type: dict
  contains:
    quorvel_devices:
      description: One entry per device found, sorted by name.
      type: list
      elements: dict
      contains:
        name:
          description: The device's name as the tool prints it.
          type: str
          sample: ZK000001
        mac:
          description: The device's MAC address.
          type: str
          sample: 0a:4d:71:00:00:01
        model:
          description: The identity's model text; null when the device gave no identity.
          type: str
          sample: VELTRA R100
        version:
          description: The version the device runs; null when it gave no identity.
          type: str
          sample: "0105"
        type:
          description: The type field the device answered under.
          type: str
          sample: "0x0000"
        half_written:
          description:
            - True when the last session the host's upgrade history records for the device
              left it half-written; the upgrade writes it again whatever version it claims.
          type: bool
          sample: false
        image:
          description:
            - The file the catalogue walk chooses from C(images), null when none suits.
            - Only with C(images).
          type: str
          sample: veltra-r100-0201.bin
        image_version:
          description: The version of that image. Only when an image was chosen.
          type: str
          sample: "0201"
devices:
  description: The same list as C(quorvel_devices).
  returned: success
  type: list
  elements: dict
document:
  description: The tool's JSON document of the list.
  returned: always
  type: dict
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quorvel.firmware.plugins.module_utils.quorvel_cli import (
    common_arguments, find_cli, image_info, image_version, list_devices)


def read_devices(module, cli, images):
    """The facts' entries of the host's segment, sorted by name, and the tool's document."""
    found, doc = list_devices(module, cli, images)
    infos = {}
    entries = []
    for d in found:
        entry = dict(name=d.get('name'), mac=d.get('mac'), model=d.get('model'),
                     version=d.get('version'), type=d.get('type'),
                     half_written=bool(d.get('halfWritten')))
        if images:
            entry['image'] = d.get('image')
            if entry['image']:
                path = os.path.join(images, entry['image'])
                if path not in infos:
                    infos[path] = image_info(module, cli, path)
                entry['image_version'] = image_version(infos[path])
        entries.append(entry)
    entries.sort(key=lambda e: e['name'] or '')
    return entries, doc


def main():
    argument_spec = common_arguments()
    argument_spec.update(images=dict(type='path'))
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    images = module.params['images']
    if images and not os.path.isdir(images):
        module.fail_json(msg='images: no folder %s' % images)
    cli = find_cli(module)
    entries, doc = read_devices(module, cli, images)
    module.exit_json(changed=False, ansible_facts=dict(quorvel_devices=entries),
                     devices=entries, document=doc)


if __name__ == '__main__':
    main()
