# The README's commands. `make demo` runs the console against a local demo host (no root);
# `make test` builds everything and runs the whole test suite (the lint step first); `make lint`
# checks the sudo rule in the docs, the C++ tree's format, clang-tidy over every native source
# and the page's lint, and `make format` rewrites the C++ tree and the page's files in their
# formats; `make demo-sshd` (root) runs the demo through a real sshd and sudo; `make packages`
# writes the console's and the host tool's Debian packages into build/.

# npm keeps its downloads and logs in the build tree rather than in ~/.npm.
export npm_config_cache ?= $(CURDIR)/build/npm-cache

.PHONY: bootstrap page configure build demo demo-sshd lint format test bench packages clean

bootstrap:
	scripts/bootstrap

page: bootstrap
	cd page && npm run --silent build

configure: page
	cmake --preset default

build: configure
	cmake --build --preset default

# Only what the demo runs: the console, gui-session and the demo's ssh stand-in.
demo: configure
	cmake --build --preset default --target vantelo-console gui-session demo-ssh
	scripts/demo

demo-sshd: configure
	cmake --build --preset default --target vantelo-console gui-session demo-host test-accounts
	scripts/demo-sshd

lint: configure
	scripts/lint

format: bootstrap
	scripts/lint --format

test: build
	scripts/test

bench: build
	scripts/bench

packages: build
	cd build && cpack

clean:
	rm -rf build build-debug build-tsan build-asan page/dist
