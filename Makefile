# Quorvel: thin wrapper around CMake and Ninja. `make run` and `make check` install what is missing.
JOBS ?= $(shell nproc)
RELEASE := build/release
# `make install PREFIX=/opt/quorvel`; DESTDIR stages the files for a package.
PREFIX ?= /usr/local

.PHONY: deps build run check install deb bench fuzz asan tsan soak clean

deps:
	@scripts/install-deps.sh

# Warnings fail the developer build as they fail `make check` and CI. The option is passed on every
# build, so a folder configured before keeps no other setting.
CONFIGURE := cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON \
	-DQUORVEL_WERROR=ON

$(RELEASE)/build.ninja:
	$(CONFIGURE)

build: deps $(RELEASE)/build.ninja
	$(CONFIGURE) >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	@scripts/run.sh $(RELEASE)

check: deps
	@scripts/check.sh

# The prefix is also where the program looks for its data when it is not beside it.
install: deps $(RELEASE)/build.ninja
	cmake -S . -B $(RELEASE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)
	cmake --install $(RELEASE)

# The Debian package, built by dpkg-buildpackage from a copy of the files git tracks (edits
# included), into build/deb/: quorvel_<version>_<arch>.deb and its debug symbols.
DEB_DIR := build/deb
deb: deps
	rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/quorvel
	git ls-files -z -co --exclude-standard | tar -c --null --ignore-failed-read -T - | tar -x -C $(DEB_DIR)/quorvel
	cd $(DEB_DIR)/quorvel && DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" dpkg-buildpackage -b -us -uc
	rm -rf $(DEB_DIR)/quorvel
	@ls $(DEB_DIR)/*.deb

bench: build
	@scripts/bench.sh $(RELEASE)

fuzz: deps
	@scripts/fuzz.sh $(or $(FUZZ_SECONDS),60)

asan: deps
	@scripts/check.sh asan

tsan: deps
	@scripts/check.sh tsan

# Ten minutes of random edits while the song plays, in the ASan and the TSan build
# (SOAK_SECONDS to change it).
soak: deps
	@scripts/soak.sh

clean:
	rm -rf build
