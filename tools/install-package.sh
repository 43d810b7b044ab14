#!/usr/bin/env bash
# Installs Debian packages the scripts need: tools/install-package.sh PACKAGE...
# A fresh machine may hold no package lists yet, so a failed install is tried once more after
# refreshing them.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y "$@" >/dev/null 2>&1; then
    apt-get update >/dev/null
    apt-get install -y "$@" >/dev/null
fi
