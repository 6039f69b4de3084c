------- ROM del rojo creada automaticamente por pixeltriad 
------- @PIXROM_CREDIT@ -----
--------Datos de la imagen -------------------------------
--- Filas    : 1 
--- Columnas : 2 
--- Color    :  Rojo: 2 niveles (1 bit)



------ Puertos -------------------------------------------
-- Entradas ----------------------------------------------
--    Clk  :  senal de reloj
--    Addr :  direccion de la memoria
-- Salidas  ----------------------------------------------
--    Dout :  dato de 2 bits de la direccion Addr (un ciclo despues)


library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;


entity ROMRED1b_img is
  port (
    Clk  : in  std_logic;   -- reloj
    Addr : in  std_logic_vector(0-1 downto 0);
    Dout : out std_logic_vector(2-1 downto 0) 
  );
  end ROMRED1b_img;


  architecture BEHAVIORAL of ROMRED1b_img is
  signal Addr_int  : natural range 0 to 2**0-1;
  type memostruct is array (natural range<>) of std_logic_vector(2-1 downto 0);
  constant FilaImg : memostruct := (0 =>
       "10"
        );

begin

  Addr_int <= TO_INTEGER(unsigned(Addr));

  P_ROM: process (Clk)
  begin
    if Clk'event and Clk='1' then
      Dout <= FilaImg(Addr_int);
    end if;
  end process;

end BEHAVIORAL;

