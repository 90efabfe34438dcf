# Thin wrapper: `make run` builds and launches the app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench clean tsan-telemetry

setup:
	scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/pendro

# One D-Bus session and one X server for the whole run: some tests talk to the
# Secret Service or need a display.
test: build
	dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The Google Benchmark programs, then the comparison with Timewarrior (when it is
# installed) and the app's memory and CPU.
bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done
	@if command -v timew >/dev/null; then echo "== bench/compare_timewarrior"; BUILD=$(BUILD) bench/compare_timewarrior; fi
	@echo "== bench/footprint"; BUILD=$(BUILD) bench/footprint
	@echo "== bench/startup"; BUILD=$(BUILD) bench/startup

# The telemetry tests under ThreadSanitizer, in a build folder of their own (not
# part of `make test`). Qt itself is not instrumented; tests/telemetry/tsan.supp
# names what of Qt's inner workings TSan cannot see.
TSAN_BUILD ?= build-tsan
tsan-telemetry:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DPENDRO_TSAN=ON -DPENDRO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target telemetry_tests telemetry_crash_helper
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/telemetry/tsan.supp" \
	  dbus-run-session -- $(TSAN_BUILD)/bin/telemetry_tests --gtest_filter='Analytics*:SignOut*:Voice*:HangWatchdog*'

clean:
	rm -rf $(BUILD)
