// Placeholder until this file gets its implementation.
