// Type declarations of nerra-devices.js.

export interface NerraDevicesOptions {
  /** The server, "http://localhost:8081" by default. */
  url?: string;
  /** Sent as "Authorization: Bearer <token>" (the server's [ACESSO] Token). */
  token?: string;
  /** Each request's limit in milliseconds, 30000 by default. */
  timeoutMs?: number;
  /** How often a busy reply ("Impressão em andamento.") is tried again, 3 by default. */
  retries?: number;
  /** fetch's credentials mode, "same-origin" by default ("include" for credentialed calls). */
  credentials?: RequestCredentials;
  /** Another fetch (tests, older runtimes). */
  fetch?: typeof fetch;
  /** Where the server is, for the browsers' local-network rules. By default worked out from the
   * URL: "loopback" for localhost and loopback addresses, "local" for private addresses and
   * .local names. Give "local" for another PC's plain host name ("http://caixa1:8081"). */
  targetAddressSpace?: '' | 'loopback' | 'local';
}

/** Options of the print methods. */
export interface OpcoesImpressao {
  /** A CUPS queue: prints there with no dialog, whatever the server settings say. */
  impressora?: string;
}

export interface Etiqueta { CODIGO: string; IMPRESSORA?: string; [membro: string]: unknown }
export interface Cupom { CODIGO: string; IMPRESSORA?: string; [membro: string]: unknown }
export interface EspelhoPonto {
  COLABORADORES: Array<{ NOME: string; CODIGO: string; [membro: string]: unknown }>;
  IMPRESSORA?: string;
}

export interface Versao {
  versao: string;
  metodos: string[];
  /** Receipt printer models; the index is the number the settings store (DrivePrint). */
  modelosImpressora: string[];
  /** Scale models; the index is the number the settings store (Balanca). */
  modelosBalanca: string[];
}

export interface Impressora {
  nome: string;
  descricao: string;
  local: string;
  estado: 'ociosa' | 'imprimindo' | 'parada';
  /** CUPS printer-state-reasons, without "none". */
  motivos: string[];
  aceitando: boolean;
  /** The receipt printer's status bits, when it answers on its port. */
  pos?: Record<string, boolean>;
}

export interface ListaImpressoras {
  /** The default queue; "" when there is none. */
  padrao: string;
  impressoras: Impressora[];
}

export interface LeituraPeso {
  /** kg; 0 unless situacao is "estavel". */
  peso: number;
  situacao: 'estavel' | 'instavel' | 'sobrecarga' | 'negativo' | 'sem_resposta' | 'erro';
  /** The scale component's value: the weight, or its code (-1, -2, -9, -10). */
  codigo: number;
  /** The scale's reply bytes, one character per byte. */
  resposta: string;
  /** ISO 8601, UTC. */
  lidoEm: string;
  /** How long the reading took; 0 while monitoring. */
  ms: number;
  /** Monitoring only: how old the reading is. */
  idadeMs?: number;
  /** With "erro": why. */
  mensagem?: string;
}

export declare class NerraDevicesError extends Error {
  name: 'NerraDevicesError';
  /** HTTP status; 0 when no reply came. */
  status: number;
  metodo: string;
  /** The reply body as received. */
  corpo: string;
  /** The server stayed busy printing through every retry. */
  ocupado: boolean;
  /** The browser refused the call for lack of the local-network permission. */
  permissaoRedeLocal: boolean;
}

export declare class NerraDevices {
  constructor(opcoes?: NerraDevicesOptions);
  readonly url: string;
  /** The server's REST session, kept from its Pragma header. */
  sessao: string;

  EchoString(texto: string): Promise<string>;
  ReverseString(texto: string): Promise<string>;
  ligarBalanca(configuracao?: object): Promise<string>;
  desligarBalanca(configuracao?: object): Promise<string>;
  /** Always the empty text; use lerPeso. */
  pesoBalanca(configuracao?: object): Promise<string>;
  imprimirEtiqueta(etiqueta: string | Etiqueta, opcoes?: OpcoesImpressao): Promise<string>;
  imprimirCupom(cupom: string | Cupom, opcoes?: OpcoesImpressao): Promise<string>;
  imprimirEspelhoPonto(espelho: EspelhoPonto, opcoes?: OpcoesImpressao): Promise<string>;

  versao(): Promise<Versao>;
  listarImpressoras(): Promise<ListaImpressoras>;
  statusImpressora(fila: string): Promise<Impressora>;
  lerPeso(): Promise<LeituraPeso>;
}

/** JSON with every non-ASCII character as a \uXXXX escape. */
export declare function jsonAscii(valor: unknown): string;
/** One path segment as the server decodes it. */
export declare function segmento(texto: string): string;
/** "loopback", "local" or "" for a host name or address. */
export declare function espacoDeEnderecos(host: string): '' | 'loopback' | 'local';

export default NerraDevices;
