# make run   installs what is missing, builds everything and starts the program
#            (under Xvfb when there is no display).
# make test  the same build, then every test; the last line is "N passed, N failed".
# make test-asan  the native tests built with AddressSanitizer and UBSan.
# make check-threads  clang's thread-safety analysis over the annotated locks.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps build run test test-asan check-threads bench clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	@bash scripts/with-services.sh bash scripts/test.sh $(BUILD)

test-asan: deps
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=address,undefined >/dev/null
	@cmake --build $(BUILD)-asan -j$(JOBS)
	@bash scripts/with-services.sh bash scripts/test-native.sh $(BUILD)-asan

check-threads: build
	@python3 scripts/check_thread_safety.py $(BUILD)

bench: build
	@bash scripts/with-services.sh bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan web/dist
