// A set of listeners that each hear every value told to them, in the order they subscribed.
'use strict';

class Listeners {
  constructor() {
    this.all = new Set();
  }

  // Adds `listener`; gives the function that removes it again.
  subscribe(listener) {
    this.all.add(listener);
    return () => this.all.delete(listener);
  }

  tell(value) {
    for (const listener of this.all) listener(value);
  }
}

module.exports = { Listeners };
