# -*- coding: utf-8 -*-
# The options that every module of the collection takes, documented once.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  interface:
    description:
      - The host's adapter on the devices' segment, by its interface name (C(-i)).
      - Without it the tool takes the only usable adapter, and fails when there are several.
    type: str
  cli:
    description:
      - The C(quorvel-cli) program, a name looked up in the host's C(PATH) or a path.
      - The user it runs as must be root or a member of the group C(quorvel), whose small
        opener program, installed with the package, opens the raw socket for the tool.
    type: path
    default: quorvel-cli
'''
