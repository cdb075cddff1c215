# Quorvel: thin wrapper around CMake and Ninja. `make run` and `make check` install what is missing.
JOBS ?= $(shell nproc)
RELEASE := build/release

.PHONY: deps build run check bench fuzz asan tsan clean

deps:
	@scripts/install-deps.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	@scripts/run.sh $(RELEASE)

check: deps
	@scripts/check.sh

bench: build
	@scripts/bench.sh $(RELEASE)

fuzz: deps
	@scripts/fuzz.sh $(or $(FUZZ_SECONDS),60)

asan: deps
	@scripts/check.sh asan

tsan: deps
	@scripts/check.sh tsan

clean:
	rm -rf build
