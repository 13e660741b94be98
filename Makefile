# The README's commands. `make demo` runs the console against the local demo host;
# `make test` builds everything and runs the whole test suite; `make packages` writes the
# console's and the host tool's Debian packages into build/.
.PHONY: bootstrap build demo test bench packages clean

bootstrap:
	scripts/bootstrap

build: bootstrap
	cd page && npm run --silent build
	cmake --preset default
	cmake --build --preset default

demo: build
	scripts/demo

test: build
	scripts/test

bench: build
	scripts/bench

packages: build
	cd build && cpack

clean:
	rm -rf build build-debug build-tsan build-asan page/dist
