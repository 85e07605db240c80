"""Debian's own kernel for the guest, and the initramfs that starts it.

The kernel package is fetched with apt-get download and unpacked with
dpkg-deb -x (installing it would run the machine's boot hooks), once per
package version, into a cache folder in the build tree; a later run finds it
there and fetches nothing.
"""

import glob
import hashlib
import lzma
import os
import re
import shutil
import subprocess
import tempfile

META_PACKAGE = "linux-image-amd64"

# The drivers the guest loads, in no particular order: each comes after what
# it depends on. virtio and 9p reach the host's files, virtio_console the
# control channel; xhci and ftdi_sio carry QEMU's USB serial adapter; dummy_hcd
# and the ACM gadget function make a CDC-ACM device inside the guest, which
# cdc_acm drives.
MODULES = ["virtio_pci", "9pnet_virtio", "9p", "virtio_console", "xhci_pci", "ftdi_sio",
           "cdc_acm", "dummy_hcd", "usb_f_acm"]


def kernel_package():
    """The package linux-image-amd64 currently depends on; None when apt
    cannot say (no package lists)."""
    asked = subprocess.run(["apt-cache", "depends", META_PACKAGE], capture_output=True,
                           text=True)
    found = re.search(r"Depends: (linux-image-\S+-amd64)", asked.stdout)
    return found.group(1) if found else None


def unpacked_kernel(cache):
    """The folder holding the unpacked kernel package, fetched if not cached."""
    package = kernel_package()
    if package is None:
        # Without package lists, a kernel fetched before will do.
        cached = sorted(glob.glob(os.path.join(cache, "linux-image-*", "vmlinux")))
        if cached:
            return os.path.dirname(cached[-1])
        raise RuntimeError(f"apt-cache names no package for {META_PACKAGE}: "
                           "run apt-get update")
    tree = os.path.join(cache, package)
    if os.path.exists(os.path.join(tree, "vmlinux")):
        return tree
    os.makedirs(cache, exist_ok=True)
    work = tempfile.mkdtemp(prefix=package + ".", dir=cache)
    try:
        fetched = subprocess.run(["apt-get", "download", "-q", package], cwd=work,
                                 capture_output=True, text=True)
        if fetched.returncode != 0:
            raise RuntimeError(f"apt-get download {package} failed:\n{fetched.stderr}")
        deb, = glob.glob(os.path.join(work, "*.deb"))
        root = os.path.join(work, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        os.remove(deb)
        vmlinuz, = glob.glob(os.path.join(root, "boot", "vmlinuz-*"))
        # QEMU boots the plain ELF kernel directly (PVH), which saves the
        # emulated decompression of the compressed one on every boot.
        with open(os.path.join(root, "vmlinux"), "wb") as f:
            f.write(decompressed_kernel(vmlinuz))
        os.replace(os.path.join(root, "vmlinux"), os.path.join(work, "vmlinux"))
        os.rename(root, os.path.join(work, "tree"))
        os.rename(work, tree)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return tree


def decompressed_kernel(vmlinuz):
    """The ELF kernel inside a bzImage whose payload is an xz stream."""
    with open(vmlinuz, "rb") as f:
        image = f.read()
    start = image.find(b"\xfd7zXZ\x00")
    if start < 0:
        raise RuntimeError(f"{vmlinuz}: no xz payload")
    elf = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(image[start:])
    if not elf.startswith(b"\x7fELF"):
        raise RuntimeError(f"{vmlinuz}: the payload is not an ELF kernel")
    return elf


def module_files(tree, names):
    """The .ko files of `names` and what they depend on, dependencies first."""
    by_name = {}
    for path in glob.glob(os.path.join(tree, "tree", "lib", "modules", "*", "kernel", "**",
                                       "*.ko"), recursive=True):
        by_name[os.path.basename(path)[:-3].replace("-", "_")] = path
    ordered = []

    def add(name):
        path = by_name[name.replace("-", "_")]
        if path in ordered:
            return
        with open(path, "rb") as f:
            info = re.search(rb"(?:^|\0)depends=([^\0]*)", f.read())
        for dependency in filter(None, (info.group(1).decode().split(",") if info else [])):
            add(dependency)
        ordered.append(path)

    for name in names:
        add(name)
    return ordered


def initramfs(tree, init_script, busybox="/bin/busybox"):
    """A newc archive with busybox, `init_script` as /init and the modules;
    built once per content, in the kernel's cache folder."""
    modules = module_files(tree, MODULES)
    with open(init_script, "rb") as f:
        init = f.read()
    digest = hashlib.sha256(init)
    for path in [busybox, *modules]:
        digest.update(path.encode() + str(os.path.getmtime(path)).encode())
    archive = os.path.join(tree, f"initramfs-{digest.hexdigest()[:16]}.cpio")
    if os.path.exists(archive):
        return archive
    stage = tempfile.mkdtemp(prefix="initramfs.", dir=tree)
    try:
        os.makedirs(os.path.join(stage, "bin"))
        os.makedirs(os.path.join(stage, "modules"))
        shutil.copy(busybox, os.path.join(stage, "bin", "busybox"))
        shutil.copy(init_script, os.path.join(stage, "init"))
        os.chmod(os.path.join(stage, "init"), 0o755)
        with open(os.path.join(stage, "modules", "order"), "w") as order:
            for path in modules:
                shutil.copy(path, os.path.join(stage, "modules"))
                order.write(os.path.basename(path) + "\n")
        names = subprocess.run(["find", ".", "-mindepth", "1"], cwd=stage, check=True,
                               capture_output=True).stdout
        partial = archive + ".part"
        with open(partial, "wb") as out:
            subprocess.run(["cpio", "--quiet", "-o", "-H", "newc", "-R", "0:0"], cwd=stage,
                           input=names, stdout=out, check=True)
        os.replace(partial, archive)
        # Archives of an earlier /init or module set are of no more use.
        for old in glob.glob(os.path.join(tree, "initramfs-*.cpio")):
            if old != archive:
                os.remove(old)
    finally:
        shutil.rmtree(stage, ignore_errors=True)
    return archive
