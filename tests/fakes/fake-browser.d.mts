export function followInBrowser(url: string, options?: { maxHops?: number }): Promise<{ visited: string[]; status: number; body: string }>;
